#include "storelist/discovery.h"

#include "report/failure_lines.h"
#include "report/json_text.h"
#include "report/kernels.h"
#include "report/lookup.h"
#include "report/merged_names.h"
#include "report/trim_blanks.h"
#include "storelist/quick_elements.h"
#include "storelist/quick_path.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <new>
#include <span>
#include <vector>

namespace storelist {

using report::AppendJsonString;
using report::FirstQuickBatch;
using report::JsonStringBound;
using report::Put;
using report::QuickBatch;

std::size_t ServerList::Size() const { return Table->RecordCount() - report::FirstDataRecord; }

Server ServerList::operator[](std::size_t Index) const {
  return {report::TrimBlanks(Table->Field(report::FirstDataRecord + Index, 0))};
}

Serverslice ServersOf(const report::ReportTable &Table) {
  Serverslice Slice;
  if (Table.RecordCount() > report::FirstDataRecord)
    Slice.Data = ServerList{&Table};
  return Slice;
}

namespace {

using QuickWriter = std::size_t (*)(const char *, std::span<const std::size_t>, std::size_t,
                                    char *&);

// The quick loop of each kernel; the portable kernel has none, and takes the
// full path for every element.
constexpr report::PerKernel<QuickWriter> QuickWriters = {
    nullptr,
    REPORT_X86_KERNEL(WriteQuickElementsSse2),
    REPORT_X86_KERNEL(WriteQuickElementsAvx2),
};

} // namespace

std::expected<report::TextBuffer, std::string> EncodeServersliceWith(const Serverslice &Slice,
                                                                     report::Kernel Loop) {
  // Both keys pass through the escaping unchanged.
  constexpr std::string_view Null = R"({"data":null})";
  constexpr std::string_view Opening = R"({"data":)"; // '[' takes the place of the first comma
  constexpr std::string_view Closing = "]}";
  const auto OutOfMemory = [] { return std::unexpected(std::string(report::OutOfMemoryReason)); };

  report::TextBuffer Document;
  if (!Slice.Data) {
    if (!Document.Reserve(Null.size()))
      return OutOfMemory();
    Document.Grow(Put(Document.Tail(), Null));
    return Document;
  }
  const report::ReportTable &Table = *Slice.Data->Table;
  const std::size_t Count = Slice.Data->Size();
  if (!Document.Reserve(Opening.size() + Count * QuickElementRoom + Closing.size()))
    return OutOfMemory();
  Document.Grow(Put(Document.Tail(), Opening));
  const std::string_view Bytes = Table.FileBytes();
  const QuickWriter Quick =
      Bytes.size() >= QuickSpan ? report::ForKernel(QuickWriters, Loop) : nullptr;
  const std::size_t Limit = Bytes.size() - QuickSpan;
  // A name that loading made of several is listed once, where it first
  // appears; the quick loop takes ASCII names only, so never one of these.
  std::vector<std::size_t> Merged;
  try {
    Merged = report::LaterRecordsOfMergedNames(Table, report::UsageNameField);
  } catch (const std::bad_alloc &) {
    return OutOfMemory();
  }
  auto NextMerged = Merged.begin();
  for (std::size_t Index = 0; Index < Count;) {
    if (Quick != nullptr) {
      const std::span<const std::size_t> Run =
          Table.RecordStartsFrom(report::FirstDataRecord + Index);
      // The first batch is short: the elements it writes tell how much room
      // the others will take, which is then backed by memory in one call.
      const std::span<const std::size_t> Batch =
          Run.first(std::min(Run.size(), Index == 0 ? FirstQuickBatch : QuickBatch));
      if (!Document.Reserve(Batch.size() * QuickElementRoom))
        return OutOfMemory();
      if (Index != 0)
        Document.Prefault((Count - Index) *
                          ((Document.Text().size() - Opening.size()) / Index + 1));
      char *Out = Document.Tail();
      const std::size_t Done = Quick(Bytes.data(), Batch, Limit, Out);
      Document.Grow(Out);
      Index += Done;
      if (Done == Batch.size())
        continue;
    }
    if (NextMerged != Merged.end() && *NextMerged == report::FirstDataRecord + Index) {
      ++NextMerged;
      ++Index;
      continue;
    }
    const std::string_view Name = (*Slice.Data)[Index].ObjectName;
    const std::string_view Opens = ElementOpening.substr(0, ElementOpening.size() - 1);
    if (!Document.Reserve(Opens.size() + JsonStringBound(Name.size()) + 1))
      return OutOfMemory();
    char *Out = Put(Document.Tail(), Opens);
    Out = AppendJsonString(Out, Name);
    *Out++ = '}';
    Document.Grow(Out);
    ++Index;
  }
  if (!Document.Reserve(Closing.size()))
    return OutOfMemory();
  Document.Grow(Put(Document.Tail(), Closing));
  Document.Replace(Opening.size(), '[');
  return Document;
}

std::expected<report::TextBuffer, std::string> EncodeServerslice(const Serverslice &Slice) {
  return EncodeServersliceWith(Slice, report::ActiveKernel());
}

} // namespace storelist
