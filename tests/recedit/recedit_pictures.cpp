// Draws the screens of the record editor on a form folder and writes them as PNG pictures:
// recedit_pictures FORM_FOLDER OUTPUT_FOLDER. The form folder is copied to a scratch folder
// first, so nothing in it changes; a few records are added there for the list to show.
#include <filesystem>
#include <fstream>
#include <string>

#include "charset/sjis.h"
#include "recedit/recedit.h"
#include "tests/support/pictures.h"

namespace {

namespace fs = std::filesystem;

const Picture PICTURES[] = {
    {"recedit-list.png",
     [](ScriptedFrontend& u) { u.press(PhysicalKey::Return).press(PhysicalKey::Down); }},
    {"recedit-record.png",
     [](ScriptedFrontend& u) {
       u.press(PhysicalKey::Return).press(PhysicalKey::Return).press(PhysicalKey::Down, 3);
     }},
};

// MEIBO's fields take 20, 20, 8, 60, 14 and 10 bytes.
std::string record(std::initializer_list<const char*> fields) {
  static const size_t sizes[] = {20, 20, 8, 60, 14, 10};
  std::string bytes;
  size_t i = 0;
  for (const char* field : fields) {
    std::string text = utf8ToSjis(field);
    text.resize(sizes[i++], '\0');
    bytes += text;
  }
  return bytes;
}

void addRecords(const fs::path&, const fs::path& scratch) {
  std::ofstream file(scratch / "MEIBO.rpb", std::ios::binary | std::ios::trunc);
  file << record({"山田太郎", "ヤマダタロウ", "100-0001", "東京都千代田区千代田1-1", "03-1234-5678",
                  "1980-04-01"})
       << record({"佐藤花子", "サトウハナコ", "530-0001", "大阪府大阪市北区梅田1-1", "06-1234-5678",
                  "1985-10-12"})
       << record({"鈴木一郎", "スズキイチロウ", "460-0008", "愛知県名古屋市中区栄3-3",
                  "052-123-4567", "1990-01-23"});
}

}  // namespace

int main(int argc, char** argv) {
  return drawPictures(argc, argv, receditMain, PICTURES, addRecords);
}
