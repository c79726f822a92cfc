#include "rpk/definition_json.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>

#include "charset/sjis.h"
#include "charset/utf8.h"
#include "rpk/definition_check.h"
#include "rpk/text.h"

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

constexpr const char* FORMAT_NAME = "rpk-definition";
constexpr int FORMAT_VERSION = 1;

std::string slotText(const char* slot, size_t capacity) {
  return std::string(slot, strnlen(slot, capacity));
}

// Whether the text as the editors show it converts back to the same bytes.
bool showsRoundTrip(std::string_view bytes) {
  return showsWhole(bytes) && utf8ToSjis(editorsText(bytes)) == bytes;
}

void putString(ordered_json& item, const char* key, std::string_view bytes) {
  item[key] = editorsText(bytes);
  if (!showsRoundTrip(bytes)) item[std::string(key) + "Bytes"] = hexOf(bytes);
}

// The library's reader into a JSON value, which keeps where and why the text failed instead of
// throwing: every failure of the reader, a number too large for a double as well as a syntax
// error, comes here with its place.
class PlacedDomParser : public nlohmann::detail::json_sax_dom_parser<json> {
 public:
  explicit PlacedDomParser(json& root) : json_sax_dom_parser(root, false) {}

  bool parse_error(std::size_t position, const std::string&,
                   const nlohmann::detail::exception& failure) {
    position_ = position;
    // Without the library's "[json.exception.parse_error.101] parse error at line 3, column 1: "
    // in front, since the caller names the line.
    std::string what = failure.what();
    size_t start = what.find("] ");
    what = start == std::string::npos ? what : what.substr(start + 2);
    if (what.compare(0, 14, "parse error at") == 0 && what.find(": ") != std::string::npos) {
      what = what.substr(what.find(": ") + 2);
    }
    reason_ = what;
    return false;
  }
  size_t position() const { return position_; }
  const std::string& reason() const { return reason_; }

 private:
  size_t position_ = 0;
  std::string reason_;
};

class Reader {
 public:
  explicit Reader(std::vector<std::string>& errors) : errors_(errors) {}

  void error(const std::string& where, const std::string& what) {
    errors_.push_back(where.empty() ? what : where + ": " + what);
  }

  void number(const json& object, const char* key, const std::string& where, int16_t& member) {
    std::string at = where.empty() ? key : where + "." + key;
    auto found = object.find(key);
    if (found == object.end()) return error(at, "missing");
    if (!found->is_number_integer()) return error(at, "not a whole number");
    if (found->is_number_unsigned()
            ? found->get<uint64_t>() > 32767u
            : (found->get<int64_t>() < -32768 || found->get<int64_t>() > 32767)) {
      return error(at, found->dump() + " is outside the 16-bit range -32768 to 32767");
    }
    member = static_cast<int16_t>(found->get<int64_t>());
  }

  // A string member into a slot of capacity bytes of Shift_JIS.
  void string(const json& object, const char* key, const std::string& where, char* slot,
              size_t capacity) {
    std::string at = where + "." + key;
    std::string bytes;
    std::string bytesKey = std::string(key) + "Bytes";
    auto raw = object.find(bytesKey);
    if (raw != object.end()) {
      at = where + "." + bytesKey;
      if (!raw->is_string()) return error(at, "not a string of hexadecimal digits");
      if (!bytesOfHex(raw->get_ref<const std::string&>(), bytes)) {
        return error(at, "not a string of hexadecimal digits");
      }
    } else {
      auto found = object.find(key);
      if (found == object.end()) return error(at, "missing");
      if (!found->is_string()) return error(at, "not a string");
      const std::string& text = found->get_ref<const std::string&>();
      // The JSON reader has checked that the text is UTF-8.
      for (size_t i = 0; i < text.size();) {
        Utf8Character decoded = decodeUtf8(std::string_view(text).substr(i));
        size_t length = decoded.kind == Utf8Character::Kind::Complete ? decoded.length : 1;
        std::string_view character(text.data() + i, length);
        std::string converted = utf8ToSjis(character);
        if (converted.empty()) {
          return error(at,
                       "\"" + std::string(character) + "\" is a character that Shift_JIS lacks");
        }
        bytes += converted;
        i += length;
      }
    }
    if (bytes == "__null") {
      return error(at,
                   "\"__null\" stands for an empty slot in the definition file; an empty "
                   "string gives one");
    }
    for (unsigned char c : bytes) {
      if (c == ' ' || (c >= 0x09 && c <= 0x0D)) {
        return error(at,
                     "white space inside the text would part it into two values in the "
                     "definition file; the editors write a typed blank as the full-width "
                     "space \"\u3000\"");
      }
      // A zero byte would end the text in its slot, a 1Ah the definition file itself; other
      // control bytes pass through the file as they stand.
      if (c == 0 || c == 0x1A) return error(at, "a zero byte or a 1Ah inside the text");
    }
    if (bytes.size() > capacity) {
      return error(at, std::to_string(bytes.size()) + " bytes in Shift_JIS; the slot holds " +
                           std::to_string(capacity));
    }
    std::memset(slot, 0, capacity + 1);
    std::memcpy(slot, bytes.data(), bytes.size());
  }

  const json* array(const json& object, const char* key, size_t count) {
    auto found = object.find(key);
    if (found == object.end()) {
      error(key, "missing");
      return nullptr;
    }
    if (!found->is_array()) {
      error(key, "not an array");
      return nullptr;
    }
    if (found->size() != count) {
      error(key, "holds " + std::to_string(found->size()) + " items; a form has " +
                     std::to_string(count));
      return nullptr;
    }
    return &*found;
  }

 private:
  std::vector<std::string>& errors_;
};

}  // namespace

std::string definitionToJson(const FormDefinition& definition) {
  // Keys in the order of the definition file, not sorted.
  ordered_json root = ordered_json::object();
  root["format"] = FORMAT_NAME;
  root["version"] = FORMAT_VERSION;
  root["lockFlag"] = definition.lockFlag;
  root["bytesRemaining"] = definition.bytesRemaining;
  ordered_json fields = ordered_json::array();
  for (int i = 0; i < FIELD_COUNT; ++i) {
    ordered_json field = ordered_json::object();
    field["no"] = i;
    putString(field, "name", slotText(definition.fieldName[i], FIELD_NAME_MAX));
    field["size"] = definition.fieldSize[i];
    field["column"] = definition.fieldColumn[i];
    field["row"] = definition.fieldRow[i];
    fields.push_back(field);
  }
  ordered_json messages = ordered_json::array();
  for (int i = 0; i < MESSAGE_COUNT; ++i) {
    ordered_json message = ordered_json::object();
    message["no"] = i;
    putString(message, "text", slotText(definition.messageText[i], MESSAGE_MAX));
    message["column"] = definition.messageColumn[i];
    message["row"] = definition.messageRow[i];
    messages.push_back(message);
  }
  // One line an item, so that a change to a field is a change to its line.
  auto line = [](const ordered_json& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::strict);
  };
  std::string text = "{\n";
  for (const auto& [key, value] : root.items())
    text += "  " + line(key) + ": " + line(value) + ",\n";
  for (const auto& [key, list] : {std::pair{"fields", &fields}, std::pair{"messages", &messages}}) {
    text += std::string("  \"") + key + "\": [\n";
    for (size_t i = 0; i < list->size(); ++i) {
      text += "    " + line((*list)[i]) + (i + 1 < list->size() ? ",\n" : "\n");
    }
    text += std::string("  ]") + (list == &fields ? ",\n" : "\n");
  }
  return text + "}\n";
}

bool definitionFromJson(std::string_view text, FormDefinition& definition,
                        std::vector<std::string>& errors, uint64_t* line) {
  if (line) *line = 0;
  json root;
  PlacedDomParser parser(root);
  if (!json::sax_parse(text.begin(), text.end(), &parser)) {
    errors.push_back(parser.reason());
    if (line) *line = 1 + std::count(text.begin(), text.begin() + parser.position(), '\n');
    return false;
  }
  size_t before = errors.size();
  Reader reader(errors);
  if (!root.is_object()) {
    reader.error("", "the JSON text is not an object");
    return false;
  }
  auto format = root.find("format");
  if (format != root.end() && *format != FORMAT_NAME) {
    reader.error("format", "not \"rpk-definition\"");
  }
  auto version = root.find("version");
  if (version != root.end() && *version != FORMAT_VERSION) reader.error("version", "not 1");
  FormDefinition read;
  reader.number(root, "lockFlag", "", read.lockFlag);
  reader.number(root, "bytesRemaining", "", read.bytesRemaining);
  if (const json* fields = reader.array(root, "fields", FIELD_COUNT)) {
    for (int i = 0; i < FIELD_COUNT; ++i) {
      const json& field = (*fields)[i];
      std::string where = "fields[" + std::to_string(i) + "]";
      if (!field.is_object()) {
        reader.error(where, "not an object");
        continue;
      }
      reader.string(field, "name", where, read.fieldName[i], FIELD_NAME_MAX);
      reader.number(field, "size", where, read.fieldSize[i]);
      reader.number(field, "column", where, read.fieldColumn[i]);
      reader.number(field, "row", where, read.fieldRow[i]);
    }
  }
  if (const json* messages = reader.array(root, "messages", MESSAGE_COUNT)) {
    for (int i = 0; i < MESSAGE_COUNT; ++i) {
      const json& message = (*messages)[i];
      std::string where = "messages[" + std::to_string(i) + "]";
      if (!message.is_object()) {
        reader.error(where, "not an object");
        continue;
      }
      reader.string(message, "text", where, read.messageText[i], MESSAGE_MAX);
      reader.number(message, "column", where, read.messageColumn[i]);
      reader.number(message, "row", where, read.messageRow[i]);
    }
  }
  if (errors.size() != before) return false;
  definition = read;
  return true;
}

std::string definitionToCsv(const FormDefinition& definition, TextEncoding encoding) {
  // The text as the editors show it, control bytes as \xNN; where that cannot give the bytes back
  // in the CSV's encoding, the bytes column holds them in hexadecimal.
  auto text = [&](std::string_view sjis) {
    std::string shown = printableText(sjis);
    std::string encoded = encoding == TextEncoding::Cp932 ? utf8ToSjis(shown) : shown;
    bool whole = shown == editorsText(sjis) && showsRoundTrip(sjis);
    return csvValue(encoded) + "," + (whole ? "" : hexOf(sjis));
  };
  std::string csv = encoding == TextEncoding::Utf8WithBom ? "\xEF\xBB\xBF" : "";
  csv += "kind,no,text,bytes,size,row,column\r\n";
  for (int i = 0; i < FIELD_COUNT; ++i) {
    csv += "field," + std::to_string(i) + "," +
           text(slotText(definition.fieldName[i], FIELD_NAME_MAX)) + "," +
           std::to_string(definition.fieldSize[i]) + "," + std::to_string(definition.fieldRow[i]) +
           "," + std::to_string(definition.fieldColumn[i]) + "\r\n";
  }
  for (int i = 0; i < MESSAGE_COUNT; ++i) {
    csv += "message," + std::to_string(i) + "," +
           text(slotText(definition.messageText[i], MESSAGE_MAX)) + ",," +
           std::to_string(definition.messageRow[i]) + "," +
           std::to_string(definition.messageColumn[i]) + "\r\n";
  }
  return csv;
}
