#ifndef TESTS_SUPPORT_SNAPSHOT_READER_H
#define TESTS_SUPPORT_SNAPSHOT_READER_H

// Reads a snapshot document back for the tests: a strict reader of exactly
// the document's shape, whose strings go through the reference JSON decoder.
// Anything else (another key, white space, a duplicate name, text after the
// end) is no document.

#include "tests/reference/reference_parser.h"

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace snapshot_reader {

// A document or one part of it: the sections that are there, each usage
// entry with the figures it holds in their order.
struct Document {
  bool HasUsage = false;
  std::optional<std::string> UsageError;
  std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> Usage;
  bool HasStatus = false;
  std::optional<std::string> InfoError;
  std::vector<std::pair<std::string, std::string>> Status;
};

class Reader {
public:
  explicit Reader(std::string_view Document) : Text(Document) {}

  std::optional<Document> Read() {
    Document Result;
    if (!Take("{"))
      return std::nullopt;
    if (Take(R"("usage_error":)") && (!(Result.UsageError = String()) || !Take(",")))
      return std::nullopt;
    if (Take(R"("usage":{)")) {
      Result.HasUsage = true;
      std::map<std::string, bool> Seen;
      for (bool First = true; !Take("}"); First = false) {
        const auto Name = First || Take(",") ? String() : std::nullopt;
        if (!Name || Seen[*Name] || !Take(":{"))
          return std::nullopt;
        Seen[*Name] = true;
        std::vector<std::pair<std::string, std::string>> Figures;
        for (bool FirstFigure = true; !Take("}"); FirstFigure = false) {
          const auto Key = FirstFigure || Take(",") ? String() : std::nullopt;
          const auto Value = Key && Take(":") ? String() : std::nullopt;
          if (!Value)
            return std::nullopt;
          Figures.emplace_back(*Key, *Value);
        }
        Result.Usage.emplace_back(*Name, Figures);
      }
    } else if (Result.UsageError) {
      return std::nullopt;
    }
    if (Result.HasUsage && At + 1 < Text.size() && !Take(","))
      return std::nullopt;
    if (Take(R"("info_error":)") && (!(Result.InfoError = String()) || !Take(",")))
      return std::nullopt;
    if (Take(R"("status":{)")) {
      Result.HasStatus = true;
      std::map<std::string, bool> Seen;
      for (bool First = true; !Take("}"); First = false) {
        const auto Name = First || Take(",") ? String() : std::nullopt;
        if (!Name || Seen[*Name] || !Take(":"))
          return std::nullopt;
        Seen[*Name] = true;
        const auto Value = String();
        if (!Value)
          return std::nullopt;
        Result.Status.emplace_back(*Name, *Value);
      }
    } else if (Result.InfoError) {
      return std::nullopt;
    }
    if (!Take("}") || At != Text.size() || !(Result.HasUsage || Result.HasStatus))
      return std::nullopt;
    return Result;
  }

  // A part: a flat object of string members, each key once.
  std::optional<std::vector<std::pair<std::string, std::string>>> ReadPart() {
    std::vector<std::pair<std::string, std::string>> Members;
    std::map<std::string, bool> Seen;
    if (!Take("{"))
      return std::nullopt;
    for (bool First = true; !Take("}"); First = false) {
      const auto Key = First || Take(",") ? String() : std::nullopt;
      const auto Value = Key && !Seen[*Key] && Take(":") ? String() : std::nullopt;
      if (!Value)
        return std::nullopt;
      Seen[*Key] = true;
      Members.emplace_back(*Key, *Value);
    }
    if (At != Text.size())
      return std::nullopt;
    return Members;
  }

private:
  bool Peek(std::string_view Token) const { return Text.substr(At, Token.size()) == Token; }
  bool Take(std::string_view Token) {
    if (!Peek(Token))
      return false;
    At += Token.size();
    return true;
  }
  // A JSON string literal: to the first quotation mark not escaped.
  std::optional<std::string> String() {
    if (At >= Text.size() || Text[At] != '"')
      return std::nullopt;
    std::size_t End = At + 1;
    while (End < Text.size() && Text[End] != '"')
      End += Text[End] == '\\' ? std::size_t{2} : std::size_t{1};
    if (End >= Text.size())
      return std::nullopt;
    auto Decoded = reference::DecodeJsonString(Text.substr(At, End + 1 - At));
    At = End + 1;
    return Decoded;
  }

  std::string_view Text;
  std::size_t At = 0;
};

inline std::optional<Document> Read(std::string_view Text) { return Reader(Text).Read(); }

inline std::optional<std::vector<std::pair<std::string, std::string>>>
ReadPart(std::string_view Text) {
  return Reader(Text).ReadPart();
}

} // namespace snapshot_reader

#endif // TESTS_SUPPORT_SNAPSHOT_READER_H
