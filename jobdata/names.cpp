/*
 * Decides which tablespace names may stand in the reports and makes text fit to print on one line.
 * Both jobs rest on SequenceLength, which measures one UTF-8 sequence. ScreenNames makes two
 * passes: the first leaves out names that do not decode or borrow another database's qualifier,
 * the second counts the trimmed names left over all databases and leaves out those that clash. Its
 * entries are views into the callers' records, which must stay unchanged while it runs.
 */
#include "jobdata/names.h"

#include "report/trim_blanks.h"

#include <map>

namespace jobdata {

namespace {

// The length of the well-formed UTF-8 sequence at the start of Text, or 0.
std::size_t SequenceLength(std::string_view Text) {
  const auto Byte = [&](std::size_t At) { return static_cast<unsigned char>(Text[At]); };
  // Text must hold a byte: both callers loop while it is not empty.
  const unsigned char Lead = Byte(0);
  if (Lead < 0x80)
    return 1;
  std::size_t Length = 0;
  // Low and High bound the second byte alone; four leads narrow them to refuse overlong forms,
  // surrogates and values past U+10FFFF. E0 80 80 gives 0 because 80 lies below A0.
  unsigned char Low = 0x80, High = 0xBF;
  if (Lead >= 0xC2 && Lead <= 0xDF)
    Length = 2;
  else if (Lead >= 0xE0 && Lead <= 0xEF) {
    Length = 3;
    if (Lead == 0xE0)
      Low = 0xA0;
    if (Lead == 0xED)
      High = 0x9F;
  } else if (Lead >= 0xF0 && Lead <= 0xF4) {
    Length = 4;
    if (Lead == 0xF0)
      Low = 0x90;
    if (Lead == 0xF4)
      High = 0x8F;
  } else
    return 0;
  // The size test comes first, so no byte past the end is read.
  if (Text.size() < Length || Byte(1) < Low || Byte(1) > High)
    return 0;
  for (std::size_t At = 2; At < Length; ++At)
    if (Byte(At) < 0x80 || Byte(At) > 0xBF)
      return 0;
  return Length;
}

void AppendHex(std::string &Out, unsigned char Byte) {
  constexpr std::string_view Digits = "0123456789ABCDEF";
  Out += "\\x";
  Out += Digits[Byte >> 4];
  Out += Digits[Byte & 0xF];
}

} // namespace

bool ValidUtf8(std::string_view Text) {
  while (!Text.empty()) {
    const std::size_t Length = SequenceLength(Text);
    if (Length == 0)
      return false;
    Text.remove_prefix(Length);
  }
  return true;
}

std::string Escaped(std::string_view Text) {
  std::string Out;
  Out.reserve(Text.size());
  while (!Text.empty()) {
    const std::size_t Length = SequenceLength(Text);
    const auto Lead = static_cast<unsigned char>(Text[0]);
    if (Length == 0) {
      AppendHex(Out, Lead);
      // One byte goes, not more, so a good sequence right after it still decodes.
      Text.remove_prefix(1);
      continue;
    }
    const bool C0 = Length == 1 && ((Lead < 0x20 && Lead != '\t') || Lead == 0x7F);
    const bool C1 = Length == 2 && Lead == 0xC2 && static_cast<unsigned char>(Text[1]) < 0xA0;
    if (C0 || C1)
      for (std::size_t At = 0; At < Length; ++At)
        AppendHex(Out, static_cast<unsigned char>(Text[At]));
    else
      Out.append(Text.substr(0, Length));
    Text.remove_prefix(Length);
  }
  return Out;
}

std::vector<LeftOut> ScreenNames(const std::vector<NamedRecords> &Databases) {
  struct Entry {
    std::size_t Database;
    std::string_view Name;
    std::string_view Key;
  };
  std::vector<Entry> Entries;
  std::vector<LeftOut> Out;
  for (std::size_t Database = 0; Database < Databases.size(); ++Database) {
    const NamedRecords &Each = Databases[Database];
    for (const std::string &Record : *Each.Usage) {
      // A usage record begins with its quoted name.
      const std::size_t End = Record.find("\",", 1);
      const std::string_view Name =
          std::string_view(Record).substr(1, End == std::string::npos ? 0 : End - 1);
      if (!ValidUtf8(Name)) {
        Out.push_back({Database, std::string(Name), std::string(NotUtf8Why)});
        continue;
      }
      const std::string_view Key = report::TrimBlanks(Name);
      std::string_view Forged;
      // With another database qualified EAST, the unqualified name EAST:USERS is left out, while
      // EASTERN is not, as no colon follows the qualifier.
      if (Each.Qualifier == "-")
        for (const NamedRecords &Other : Databases)
          if (Other.Qualifier != "-" && Key.size() > Other.Qualifier.size() &&
              Key.starts_with(Other.Qualifier) && Key[Other.Qualifier.size()] == ':')
            Forged = Other.Qualifier;
      if (!Forged.empty()) {
        Out.push_back({Database, std::string(Name),
                       " takes the form of the names of the database qualified " +
                           std::string(Forged) + " (" + std::string(Forged) + ":...)"});
        continue;
      }
      Entries.push_back({Database, Name, Key});
    }
  }
  std::map<std::string_view, std::size_t> Count, Exact;
  for (const Entry &Each : Entries) {
    ++Count[Each.Key];
    if (Each.Key == Each.Name)
      ++Exact[Each.Key];
  }
  // Of "A" and "A ", Count is 2 and Exact 1, so "A" stays; were "A" there twice, Exact would be 2
  // and both would go.
  for (const Entry &Each : Entries)
    if (Count[Each.Key] > 1 && !(Exact[Each.Key] == 1 && Each.Name == Each.Key))
      Out.push_back({Each.Database, std::string(Each.Name), std::string(TwinWhy)});
  return Out;
}

} // namespace jobdata
