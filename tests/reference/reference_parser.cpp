#include "tests/reference/reference_parser.h"

#include <optional>

namespace reference {

Character Decode(std::string_view Bytes) {
  const auto Byte = [&](std::size_t I) { return static_cast<unsigned char>(Bytes[I]); };
  const unsigned char Lead = Byte(0);
  std::size_t Length;
  char32_t Code;
  if (Lead < 0x80)
    return {Lead, 1, true};
  if ((Lead & 0xE0) == 0xC0) {
    Length = 2;
    Code = Lead & 0x1F;
  } else if ((Lead & 0xF0) == 0xE0) {
    Length = 3;
    Code = Lead & 0x0F;
  } else if ((Lead & 0xF8) == 0xF0) {
    Length = 4;
    Code = Lead & 0x07;
  } else {
    return {0xFFFD, 1, false};
  }
  if (Bytes.size() < Length)
    return {0xFFFD, 1, false};
  for (std::size_t I = 1; I < Length; ++I) {
    if ((Byte(I) & 0xC0) != 0x80)
      return {0xFFFD, 1, false};
    Code = (Code << 6) | (Byte(I) & 0x3F);
  }
  const char32_t Smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (Code < Smallest[Length] || (Code >= 0xD800 && Code <= 0xDFFF) || Code > 0x10FFFF)
    return {0xFFFD, 1, false};
  return {Code, Length, true};
}

std::string Sanitize(std::string_view Bytes) {
  std::string Out;
  while (!Bytes.empty()) {
    const Character Each = Decode(Bytes);
    Out += Each.Valid ? std::string(Bytes.substr(0, Each.Length)) : "\xEF\xBF\xBD";
    Bytes.remove_prefix(Each.Length);
  }
  return Out;
}

namespace {

bool IsWhiteSpace(char32_t Code) {
  return (Code >= 0x09 && Code <= 0x0D) || Code == 0x20 || Code == 0x85 || Code == 0xA0 ||
         Code == 0x1680 || (Code >= 0x2000 && Code <= 0x200A) || Code == 0x2028 || Code == 0x2029 ||
         Code == 0x202F || Code == 0x205F || Code == 0x3000;
}

enum class Kind { Text, LineEnd, End };

struct Read {
  Kind What;
  std::string Bytes; // of a text character, U+FFFD for one that does not decode
  bool IsComma = false;
  bool IsQuote = false;
};

class Loader {
public:
  explicit Loader(std::string_view Bytes) : Input(Bytes) {}

  Table Load() {
    Table Result;
    std::optional<std::size_t> FieldCount;
    Line = 0;
    for (;;) {
      ++Line;
      Column = -1;
      if (Position == Input.size()) {
        Result.Loaded = true;
        return Result;
      }
      std::vector<std::string> Record;
      Kind Ends;
      do {
        std::optional<std::string> Field;
        if (!ParseField(Field, Ends))
          return Failed(Result);
        if (Field)
          Record.push_back(*Field);
      } while (Ends == Kind::Text);
      if (Record.empty())
        continue;
      if (!FieldCount) {
        FieldCount = Record.size();
      } else if (Record.size() != *FieldCount) {
        Column = 0;
        Error = "wrong number of fields in line";
        return Failed(Result);
      }
      Result.Records.push_back(std::move(Record));
    }
  }

private:
  Table Failed(Table &Result) {
    Result.Loaded = false;
    Result.Records.clear();
    Result.Reason =
        "line " + std::to_string(Line) + ", column " + std::to_string(Column) + ": " + Error;
    return Result;
  }

  // Decodes the next character without the line-end rules.
  std::optional<Read> DecodeNext(std::size_t &At) const {
    if (At == Input.size())
      return std::nullopt;
    const Character Each = Decode(Input.substr(At));
    Read Result{Kind::Text,
                Each.Valid ? std::string(Input.substr(At, Each.Length)) : "\xEF\xBF\xBD"};
    Result.IsComma = Each.Valid && Each.Code == ',';
    Result.IsQuote = Each.Valid && Each.Code == '"';
    At += Each.Length;
    return Result;
  }

  Read ReadCharacter() {
    Read Result{Kind::End, ""};
    if (std::optional<Read> First = DecodeNext(Position)) {
      if (First->Bytes == "\r") {
        std::size_t After = Position;
        const std::optional<Read> Second = DecodeNext(After);
        if (Second && Second->Bytes == "\n") {
          Position = After;
          Result = {Kind::LineEnd, ""};
        } else if (!Second) {
          Result = {Kind::End, ""}; // a CR as the last byte is dropped
        } else {
          Result = *First;
        }
      } else if (First->Bytes == "\n") {
        Result = {Kind::LineEnd, ""};
      } else {
        Result = *First;
      }
    }
    ++Column;
    return Result;
  }

  // Produces one field or none, and says what ended it: a comma (Text), a
  // line end or the end of the file. False on a fault.
  bool ParseField(std::optional<std::string> &Field, Kind &Ends) {
    Read First = ReadCharacter();
    if (First.What == Kind::End) {
      if (Column != 0)
        Field = "";
      Ends = Kind::End;
      return true;
    }
    if (First.What == Kind::LineEnd) {
      if (Column != 0)
        Field = "";
      Ends = Kind::LineEnd;
      return true;
    }
    if (First.IsComma) {
      Field = "";
      Ends = Kind::Text;
      return true;
    }
    std::string Text;
    if (First.IsQuote) {
      for (;;) {
        Read Next = ReadCharacter();
        if (Next.What == Kind::End) {
          Error = "extraneous \" in field";
          return false;
        }
        if (Next.What == Kind::LineEnd) {
          ++Line;
          Column = -1;
          Text += '\n';
          continue;
        }
        if (Next.IsQuote) {
          Read After = ReadCharacter();
          if (After.What != Kind::Text || After.IsComma) {
            Field = Text;
            Ends = After.What == Kind::Text ? Kind::Text : After.What;
            return true;
          }
          if (After.IsQuote) {
            Text += '"';
            continue;
          }
          --Column;
          Error = "extraneous \" in field";
          return false;
        }
        Text += Next.Bytes;
      }
    }
    Text = First.Bytes;
    for (;;) {
      Read Next = ReadCharacter();
      if (Next.What != Kind::Text || Next.IsComma) {
        Field = Text;
        Ends = Next.What;
        return true;
      }
      if (Next.IsQuote) {
        Error = "bare \" in non-quoted-field";
        return false;
      }
      Text += Next.Bytes;
    }
  }

  std::string_view Input;
  std::size_t Position = 0;
  long Line = 0;
  long Column = -1;
  std::string Error;
};

} // namespace

Table Parse(std::string_view Bytes) { return Loader(Bytes).Load(); }

std::string_view Trim(std::string_view Bytes) {
  std::size_t Begin = 0;
  while (Begin < Bytes.size()) {
    const Character Each = Decode(Bytes.substr(Begin));
    if (!Each.Valid || !IsWhiteSpace(Each.Code))
      break;
    Begin += Each.Length;
  }
  // The last character that is not white space, found going forward.
  std::size_t End = Begin;
  for (std::size_t At = Begin; At < Bytes.size();) {
    const Character Each = Decode(Bytes.substr(At));
    At += Each.Length;
    if (!Each.Valid || !IsWhiteSpace(Each.Code))
      End = At;
  }
  return Bytes.substr(Begin, End - Begin);
}

namespace {

void AppendUtf8(std::string &Out, char32_t Code) {
  if (Code < 0x80) {
    Out += static_cast<char>(Code);
  } else if (Code < 0x800) {
    Out += static_cast<char>(0xC0 | (Code >> 6));
    Out += static_cast<char>(0x80 | (Code & 0x3F));
  } else if (Code < 0x10000) {
    Out += static_cast<char>(0xE0 | (Code >> 12));
    Out += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (Code & 0x3F));
  } else {
    Out += static_cast<char>(0xF0 | (Code >> 18));
    Out += static_cast<char>(0x80 | ((Code >> 12) & 0x3F));
    Out += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (Code & 0x3F));
  }
}

std::optional<char32_t> Hex4(std::string_view Digits) {
  if (Digits.size() < 4)
    return std::nullopt;
  char32_t Code = 0;
  for (std::size_t I = 0; I < 4; ++I) {
    const char Digit = Digits[I];
    Code <<= 4;
    if (Digit >= '0' && Digit <= '9')
      Code |= static_cast<char32_t>(Digit - '0');
    else if (Digit >= 'a' && Digit <= 'f')
      Code |= static_cast<char32_t>(Digit - 'a' + 10);
    else if (Digit >= 'A' && Digit <= 'F')
      Code |= static_cast<char32_t>(Digit - 'A' + 10);
    else
      return std::nullopt;
  }
  return Code;
}

} // namespace

std::optional<std::string> DecodeJsonString(std::string_view Literal) {
  if (Literal.size() < 2 || Literal.front() != '"' || Literal.back() != '"')
    return std::nullopt;
  const std::string_view Body = Literal.substr(1, Literal.size() - 2);
  std::string Out;
  for (std::size_t I = 0; I < Body.size();) {
    const auto Byte = static_cast<unsigned char>(Body[I]);
    if (Byte < 0x20 || Byte == '"')
      return std::nullopt;
    if (Byte != '\\') {
      const Character Each = Decode(Body.substr(I));
      if (!Each.Valid)
        return std::nullopt;
      Out.append(Body.substr(I, Each.Length));
      I += Each.Length;
      continue;
    }
    if (I + 1 >= Body.size())
      return std::nullopt;
    const char Escape = Body[I + 1];
    I += 2;
    switch (Escape) {
    case '"':
      Out += '"';
      break;
    case '\\':
      Out += '\\';
      break;
    case '/':
      Out += '/';
      break;
    case 'b':
      Out += '\b';
      break;
    case 'f':
      Out += '\f';
      break;
    case 'n':
      Out += '\n';
      break;
    case 'r':
      Out += '\r';
      break;
    case 't':
      Out += '\t';
      break;
    case 'u': {
      std::optional<char32_t> Code = Hex4(Body.substr(I));
      if (!Code)
        return std::nullopt;
      I += 4;
      if (*Code >= 0xDC00 && *Code <= 0xDFFF)
        return std::nullopt;
      if (*Code >= 0xD800 && *Code <= 0xDBFF) {
        if (Body.substr(I, 2) != "\\u")
          return std::nullopt;
        const std::optional<char32_t> Low = Hex4(Body.substr(I + 2));
        if (!Low || *Low < 0xDC00 || *Low > 0xDFFF)
          return std::nullopt;
        I += 6;
        *Code = 0x10000 + ((*Code - 0xD800) << 10) + (*Low - 0xDC00);
      }
      AppendUtf8(Out, *Code);
      break;
    }
    default:
      return std::nullopt;
    }
  }
  return Out;
}

} // namespace reference
