#ifndef TESTS_SUPPORT_SNAPSHOT_PROPERTY_H
#define TESTS_SUPPORT_SNAPSHOT_PROPERTY_H

// The snapshot document against the lookups that storelist, storeusage and
// storedetail make, on the same two reports: every name of the usage report
// once, in the order of discovery, with each figure as storeusage prints it,
// and every name with its status as storedetail prints it (no entry where it
// prints an empty line because the name is not there), or the report's
// failure line. Used by the differential test and the snapshot fuzzer.

#include "report/failure_lines.h"
#include "report/kernels.h"
#include "report/lookup.h"
#include "report/report_table.h"
#include "storelist/discovery.h"
#include "storesnapshot/snapshot.h"
#include "tests/support/parsed_report.h"
#include "tests/support/snapshot_reader.h"

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace snapshot_property {

using parsed_report::Load;

// The whole line a lookup prints, less its line feed.
inline std::string LineOf(const report::LookupLine &Line) {
  return Line.Failed ? "Error: " + Line.Reason : std::string(Line.Value);
}

// "" when the document of Usage and Info agrees with the lookups, else what
// differs. Both reports' bytes must outlive nothing: they are parsed here.
inline std::string Mismatch(std::string_view UsageBytes, std::string_view InfoBytes,
                            const std::vector<std::string> &ProbeNames = {}) {
  const storesnapshot::LoadResult Usage = Load(UsageBytes);
  const storesnapshot::LoadResult Info = Load(InfoBytes);
  const auto Encoded = storesnapshot::EncodeSnapshot(Usage, Info);
  if (!Encoded)
    return "not encoded: " + Encoded.error();
  // Every kernel's quick loop writes the same bytes; the portable kernel has
  // none, so that every row there takes the full path.
  for (const report::Kernel Loop : report::SupportedKernels()) {
    const auto Again = storesnapshot::EncodeSnapshotWith(Usage, Info, Loop);
    if (!Again || Again->Text() != Encoded->Text())
      return "the document of the " + std::string(report::KernelName(Loop)) +
             " kernel: " + std::string(Again ? Again->Text() : "");
    for (std::size_t Figure = 0; Figure < report::UsageMetrics.size(); ++Figure) {
      const auto Part = storesnapshot::EncodeFigureWith(Usage, Figure, Loop);
      const auto Active = storesnapshot::EncodeFigure(Usage, Figure);
      if (!Part || !Active || Part->Text() != Active->Text())
        return "the part of figure " + std::to_string(Figure) + " of the " +
               std::string(report::KernelName(Loop)) + " kernel";
    }
    const auto Status = storesnapshot::EncodeStatusWith(Info, Loop);
    const auto Active = storesnapshot::EncodeStatus(Info);
    if (!Status || !Active || Status->Text() != Active->Text())
      return "the status part of the " + std::string(report::KernelName(Loop)) + " kernel";
  }
  const auto Document = snapshot_reader::Read(Encoded->Text());
  if (!Document || !Document->HasUsage || !Document->HasStatus)
    return "not a snapshot document: " + std::string(Encoded->Text());

  // Each part holds what the whole document holds for it, flat: the names
  // with one figure or the status, or the failure line under " error".
  using Members = std::vector<std::pair<std::string, std::string>>;
  for (std::size_t Figure = 0; Figure < report::UsageMetrics.size(); ++Figure) {
    Members Expected;
    if (Document->UsageError)
      Expected.emplace_back(" error", *Document->UsageError);
    for (const auto &[Name, Figures] : Document->Usage)
      Expected.emplace_back(
          Name, Figures.size() == report::UsageMetrics.size() ? Figures[Figure].second : "?");
    const auto Part = storesnapshot::EncodeFigure(Usage, Figure);
    if (!Part || snapshot_reader::ReadPart(Part->Text()) != Expected)
      return "the part of figure " + std::to_string(Figure) + ": " +
             std::string(Part ? Part->Text() : "");
  }
  Members Statuses = Document->Status;
  if (Document->InfoError)
    Statuses.emplace_back(" error", *Document->InfoError);
  const auto Part = storesnapshot::EncodeStatus(Info);
  if (!Part || snapshot_reader::ReadPart(Part->Text()) != Statuses)
    return "the status part: " + std::string(Part ? Part->Text() : "");

  std::vector<std::string> Names(ProbeNames);
  if (!Usage) {
    if (Document->UsageError != "Error: " + Usage.error().Reason || !Document->Usage.empty())
      return "usage failure";
  } else {
    if (Document->UsageError)
      return "usage error on a loaded report";
    // The discovery's names, each once, where it first appears.
    std::vector<std::string> Discovered;
    std::set<std::string> Seen;
    const storelist::Serverslice Slice = storelist::ServersOf(*Usage);
    for (std::size_t Index = 0; Slice.Data && Index < Slice.Data->Size(); ++Index) {
      const std::string Name((*Slice.Data)[Index].ObjectName);
      if (Seen.insert(Name).second)
        Discovered.push_back(Name);
    }
    if (Discovered.size() != Document->Usage.size())
      return "usage names";
    for (std::size_t Index = 0; Index < Discovered.size(); ++Index) {
      const auto &[Name, Figures] = Document->Usage[Index];
      if (Name != Discovered[Index] || Figures.size() != report::UsageMetrics.size())
        return "usage name " + Name;
      for (std::size_t Figure = 0; Figure < Figures.size(); ++Figure)
        if (Figures[Figure] !=
            std::pair<std::string, std::string>(
                report::UsageMetrics[Figure].Key,
                LineOf(report::UsageLookup(*Usage, Name, report::UsageMetrics[Figure].Word))))
          return "figure " + std::string(report::UsageMetrics[Figure].Word) + " of " + Name;
      Names.push_back(Name);
    }
  }

  if (!Info) {
    if (Document->InfoError != "Error: " + Info.error().Reason || !Document->Status.empty())
      return "info failure";
    return "";
  }
  for (const auto &[Name, Value] : Document->Status) {
    Names.push_back(Name);
    if (!report::FindLastRecord(*Info, report::InfoNameField, Name))
      return "status of a name the info report lacks: " + Name;
  }
  for (const std::string &Name : Names) {
    const std::string Expected = LineOf(report::DetailLookup(*Info, Name));
    if (Document->InfoError) {
      if (Expected != *Document->InfoError || !Document->Status.empty())
        return "info error for " + Name;
      continue;
    }
    std::string Value;
    bool Present = false;
    for (const auto &[Held, Status] : Document->Status)
      if (Held == Name) {
        Value = Status;
        Present = true;
      }
    if (Value != Expected)
      return "status of " + Name;
    const bool Held = Info->RecordCount() > report::FirstDataRecord &&
                      report::FindLastRecord(*Info, report::InfoNameField, Name).has_value();
    if (Present != Held)
      return "status present or absent: " + Name;
  }
  return "";
}

} // namespace snapshot_property

#endif // TESTS_SUPPORT_SNAPSHOT_PROPERTY_H
