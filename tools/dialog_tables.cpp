// dialog_tables <rc> <qt-source> <check-table>: reads the dialog templates
// of resources/quorvel.rc and writes them out for the programs and tests
// that cannot read a .rc themselves:
//
//   <qt-source>    the C++ source of quorvel_dialog_templates, the rows the
//                  Qt window builds its widgets from (app/qt/dialog_templates.h)
//   <check-table>  JSON for the tests: every dialog's id, caption, rectangle,
//                  style and font names, and every control's id, class,
//                  text, style names and rectangle, in template order
//
// The .rc is read as the subset it is written in: a dialog starts with
// "<number> DIALOGEX x, y, cx, cy", then STYLE, CAPTION and FONT, then
// BEGIN, one CONTROL line per control with its whole style, and END. Each
// DIALOGEX and CONTROL line ends with a comment that names it for the Qt
// window (its objectName). Lines outside the dialogs are not looked at;
// anything inside them that is not of this form fails the build, so the
// tables never drift from what windres compiles.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Rect {
  int x = 0, y = 0, cx = 0, cy = 0;
};

struct Font {
  int point = 0;
  std::string face;
  int weight = 0;
  int italic = 0;
  int charset = 0;
};

struct Control {
  std::string name;
  int id = 0;
  std::string className;  // the predefined class: BUTTON, EDIT, STATIC or LISTBOX
  std::string text;
  std::vector<std::string> styles;
  Rect rect;
};

struct Dialog {
  int id = 0;
  std::string name;
  Rect rect;
  std::vector<std::string> styles;
  std::string caption;
  Font font;
  std::vector<Control> controls;
};

// The .rc names the predefined window classes by macros for their atoms.
struct ClassMacro {
  const char* macro;
  const char* className;
};
constexpr ClassMacro CLASS_MACROS[] = {
    {"CLASS_BUTTON", "BUTTON"},
    {"CLASS_EDIT", "EDIT"},
    {"CLASS_STATIC", "STATIC"},
    {"CLASS_LISTBOX", "LISTBOX"},
};

// One line of the .rc, read from left to right. Every read skips the blanks
// before what it reads and returns false when the line does not go on so.
class LineReader {
 public:
  explicit LineReader(std::string_view line) : rest_(line) {}

  bool Word(std::string_view word) {
    SkipBlanks();
    if (rest_.substr(0, word.size()) != word) return false;
    const std::string_view after = rest_.substr(word.size());
    if (!after.empty() && IsNameChar(after.front())) return false;
    rest_ = after;
    return true;
  }

  bool Punctuation(char c) {
    SkipBlanks();
    if (rest_.empty() || rest_.front() != c) return false;
    rest_.remove_prefix(1);
    return true;
  }

  bool Name(std::string* name) {
    SkipBlanks();
    size_t length = 0;
    while (length < rest_.size() && IsNameChar(rest_[length])) ++length;
    if (length == 0 || std::isdigit(static_cast<unsigned char>(rest_.front()))) return false;
    name->assign(rest_.substr(0, length));
    rest_.remove_prefix(length);
    return true;
  }

  // Decimal with an optional minus, or 0x and hexadecimal digits; at most
  // eight digits, which is more than any id, style or size needs and keeps
  // the sum far from overflowing.
  bool Number(int* value) {
    SkipBlanks();
    const bool negative = !rest_.empty() && rest_.front() == '-';
    if (negative) rest_.remove_prefix(1);
    int base = 10;
    if (rest_.size() > 2 && rest_[0] == '0' && (rest_[1] == 'x' || rest_[1] == 'X')) {
      base = 16;
      rest_.remove_prefix(2);
    }
    long long number = 0;
    size_t length = 0;
    for (; length < rest_.size() && length < 8; ++length) {
      const int digit = DigitValue(rest_[length], base);
      if (digit < 0) break;
      number = number * base + digit;
    }
    if (length == 0 || (length < rest_.size() && IsNameChar(rest_[length]))) return false;
    rest_.remove_prefix(length);
    *value = static_cast<int>(negative ? -number : number);
    return true;
  }

  // A quoted text. The templates' texts are plain printable ASCII: a quote,
  // a backslash or any other byte would need the resource compiler's
  // escapes and code page, which this reader does not follow.
  bool Text(std::string* text) {
    if (!Punctuation('"')) return false;
    const size_t end = rest_.find('"');
    if (end == std::string_view::npos) return false;
    const std::string_view inside = rest_.substr(0, end);
    if (!std::all_of(inside.begin(), inside.end(),
                     [](char c) { return c >= 0x20 && c < 0x7F && c != '\\'; })) {
      return false;
    }
    text->assign(inside);
    rest_.remove_prefix(end + 1);
    return true;
  }

  // NAME | NAME | ...
  bool Styles(std::vector<std::string>* styles) {
    styles->clear();
    do {
      std::string style;
      if (!Name(&style)) return false;
      styles->push_back(style);
    } while (Punctuation('|'));
    return true;
  }

  bool Numbers(Rect* rect) {
    return Number(&rect->x) && Punctuation(',') && Number(&rect->y) && Punctuation(',') &&
           Number(&rect->cx) && Punctuation(',') && Number(&rect->cy);
  }

  // The closing "// name" comment.
  bool NameComment(std::string* name) {
    SkipBlanks();
    if (rest_.substr(0, 2) != "//") return false;
    rest_.remove_prefix(2);
    return Name(name) && AtEnd();
  }

  bool AtEnd() {
    SkipBlanks();
    return rest_.empty();
  }

  bool IsComment() {
    SkipBlanks();
    return rest_.empty() || rest_.substr(0, 2) == "//";
  }

 private:
  static bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

  static int DigitValue(char c, int base) {
    if (c >= '0' && c <= '9') return c - '0';
    if (base == 16 && c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  void SkipBlanks() {
    while (!rest_.empty() &&
           (rest_.front() == ' ' || rest_.front() == '\t' || rest_.front() == '\r')) {
      rest_.remove_prefix(1);
    }
  }

  std::string_view rest_;
};

class RcReader {
 public:
  explicit RcReader(const char* path) : path_(path) {}

  bool Read(std::vector<Dialog>* dialogs) {
    std::ifstream in(path_);
    if (!in) return Fail("cannot be read");
    enum class Place { Outside, Header, Controls } place = Place::Outside;
    std::string line;
    while (std::getline(in, line)) {
      ++lineNumber_;
      LineReader reader(line);
      if (reader.IsComment()) continue;
      if (place == Place::Outside) {
        if (line.find("DIALOGEX") == std::string::npos) continue;
        Dialog dialog;
        if (!StartsDialog(&reader, &dialog)) return false;
        dialogs->push_back(dialog);
        place = Place::Header;
      } else if (place == Place::Header) {
        if (reader.Word("BEGIN") && reader.AtEnd()) {
          place = Place::Controls;
        } else if (!HeaderLine(&reader, &dialogs->back())) {
          return Fail("is not STYLE, CAPTION, FONT or BEGIN as the tables read them");
        }
      } else if (reader.Word("END") && reader.AtEnd()) {
        place = Place::Outside;
      } else {
        Control control;
        if (!ControlLine(&reader, &control)) {
          return Fail("is not CONTROL \"text\", id, CLASS_..., STYLE | ..., x, y, cx, cy // name");
        }
        dialogs->back().controls.push_back(control);
      }
    }
    if (place != Place::Outside) return Fail("ends inside a dialog");
    if (dialogs->empty()) return Fail("holds no DIALOGEX");
    return true;
  }

 private:
  bool StartsDialog(LineReader* reader, Dialog* dialog) {
    if (!reader->Number(&dialog->id) || !reader->Word("DIALOGEX") ||
        !reader->Numbers(&dialog->rect) || !reader->NameComment(&dialog->name)) {
      return Fail("is not <number> DIALOGEX x, y, cx, cy // name");
    }
    return true;
  }

  static bool HeaderLine(LineReader* reader, Dialog* dialog) {
    if (reader->Word("STYLE")) return reader->Styles(&dialog->styles) && reader->AtEnd();
    if (reader->Word("CAPTION")) return reader->Text(&dialog->caption) && reader->AtEnd();
    if (reader->Word("FONT")) {
      Font& font = dialog->font;
      return reader->Number(&font.point) && reader->Punctuation(',') && reader->Text(&font.face) &&
             reader->Punctuation(',') && reader->Number(&font.weight) && reader->Punctuation(',') &&
             reader->Number(&font.italic) && reader->Punctuation(',') &&
             reader->Number(&font.charset) && reader->AtEnd();
    }
    return false;
  }

  static bool ControlLine(LineReader* reader, Control* control) {
    std::string macro;
    if (!reader->Word("CONTROL") || !reader->Text(&control->text) || !reader->Punctuation(',') ||
        !reader->Number(&control->id) || !reader->Punctuation(',') || !reader->Name(&macro) ||
        !reader->Punctuation(',') || !reader->Styles(&control->styles) ||
        !reader->Punctuation(',') || !reader->Numbers(&control->rect) ||
        !reader->NameComment(&control->name)) {
      return false;
    }
    for (const ClassMacro& known : CLASS_MACROS) {
      if (macro == known.macro) control->className = known.className;
    }
    return !control->className.empty();
  }

  bool Fail(const char* what) {
    std::fprintf(stderr, "%s:%d: %s\n", path_, lineNumber_, what);
    return false;
  }

  const char* path_;
  int lineNumber_ = 0;
};

bool Has(const std::vector<std::string>& styles, std::string_view style) {
  return std::find(styles.begin(), styles.end(), style) != styles.end();
}

// The Qt widget kind of a control, from its class and style. Windows wraps
// every SS_LEFT text at word boundaries; in Qt a wrapping label also
// reports a different size, so only a box with room for a second line
// (one line of the dialog font is 8 vertical dialog units) wraps. Qt keeps
// one default button per dialog: the first BS_DEFPUSHBUTTON in template
// order.
const char* QtKind(const Control& control, bool* defaultTaken) {
  const std::vector<std::string>& styles = control.styles;
  if (control.className == "EDIT") return "Edit";
  if (control.className == "LISTBOX") return "ListBox";
  if (control.className == "STATIC") {
    if (!Has(styles, "SS_LEFT")) return nullptr;
    return control.rect.cy >= 2 * 8 ? "WrappingLabel" : "Label";
  }
  if (Has(styles, "BS_GROUPBOX")) return "GroupBox";
  if (Has(styles, "BS_AUTORADIOBUTTON")) return "RadioButton";
  if (Has(styles, "BS_AUTOCHECKBOX"))
    return Has(styles, "BS_LEFTTEXT") ? "CheckBoxTextLeft" : nullptr;
  if (Has(styles, "BS_DEFPUSHBUTTON") && !*defaultTaken) {
    *defaultTaken = true;
    return "DefaultPushButton";
  }
  if (Has(styles, "BS_DEFPUSHBUTTON") || Has(styles, "BS_PUSHBUTTON")) return "PushButton";
  return nullptr;
}

// mainDialog -> MAIN_DIALOG
std::string UpperSnake(const std::string& name) {
  std::string out;
  for (char c : name) {
    if (std::isupper(static_cast<unsigned char>(c))) out += '_';
    out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return out;
}

std::string RectText(const Rect& r) {
  return std::to_string(r.x) + ", " + std::to_string(r.y) + ", " + std::to_string(r.cx) + ", " +
         std::to_string(r.cy);
}

std::string Quoted(const std::string& text) {
  return "\"" + text + "\"";
}

bool QtSource(const std::vector<Dialog>& dialogs, const std::string& origin, std::string* out) {
  *out = "// Generated by tools/dialog_tables from " + origin +
         "; rebuilt with the program.\n#include \"app/qt/dialog_templates.h\"\n\nnamespace {\n";
  for (const Dialog& dialog : dialogs) {
    *out += "\nconstexpr DialogControlTemplate " + UpperSnake(dialog.name) + "_CONTROLS[] = {\n";
    bool defaultTaken = false;
    for (const Control& control : dialog.controls) {
      const char* kind = QtKind(control, &defaultTaken);
      if (kind == nullptr) {
        std::fprintf(stderr, "dialog_tables: no Qt widget for %s\n", control.name.c_str());
        return false;
      }
      *out += "    {" + std::to_string(control.id) + ", DialogControlKind::" + kind + ", " +
              Quoted(control.name) + ", " + Quoted(control.text) + ", {" + RectText(control.rect) +
              "}},\n";
    }
    *out += "};\n";
  }
  *out += "\n}  // namespace\n\n";
  for (const Dialog& dialog : dialogs) {
    const std::string prefix = UpperSnake(dialog.name);
    *out += "const DialogTemplate " + prefix + "_TEMPLATE = {" + Quoted(dialog.caption) + ", {" +
            RectText(dialog.rect) + "}, " + prefix + "_CONTROLS};\n";
  }
  return true;
}

std::string JsonNames(const std::vector<std::string>& names) {
  std::string out = "[";
  for (size_t i = 0; i < names.size(); ++i) out += (i ? ", " : "") + Quoted(names[i]);
  return out + "]";
}

std::string CheckTable(const std::vector<Dialog>& dialogs, const std::string& origin) {
  std::string out = "{\n  \"source\": " + Quoted(origin) + ",\n  \"dialogs\": [";
  for (size_t d = 0; d < dialogs.size(); ++d) {
    const Dialog& dialog = dialogs[d];
    const Font& font = dialog.font;
    out += std::string(d ? "," : "") + "\n    {\"id\": " + std::to_string(dialog.id) +
           ", \"name\": " + Quoted(dialog.name) + ", \"caption\": " + Quoted(dialog.caption) +
           ",\n     \"rect\": [" + RectText(dialog.rect) +
           "], \"style\": " + JsonNames(dialog.styles) +
           ",\n     \"font\": {\"point\": " + std::to_string(font.point) +
           ", \"weight\": " + std::to_string(font.weight) +
           ", \"italic\": " + std::to_string(font.italic) +
           ", \"charset\": " + std::to_string(font.charset) + ", \"face\": " + Quoted(font.face) +
           "},\n     \"controls\": [";
    for (size_t c = 0; c < dialog.controls.size(); ++c) {
      const Control& control = dialog.controls[c];
      out += std::string(c ? "," : "") + "\n       {\"name\": " + Quoted(control.name) +
             ", \"id\": " + std::to_string(control.id) +
             ", \"class\": " + Quoted(control.className) + ", \"text\": " + Quoted(control.text) +
             ",\n        \"style\": " + JsonNames(control.styles) + ", \"rect\": [" +
             RectText(control.rect) + "]}";
    }
    out += "]}";
  }
  return out + "\n  ]\n}\n";
}

bool WriteText(const char* path, const std::string& text) {
  std::ofstream file(path, std::ios::binary);
  file << text;
  file.close();
  if (file) return true;
  std::fprintf(stderr, "dialog_tables: cannot write %s\n", path);
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: dialog_tables <rc> <qt-source> <check-table>\n");
    return 2;
  }
  std::vector<Dialog> dialogs;
  if (!RcReader(argv[1]).Read(&dialogs)) return 1;
  // Only the file name goes into the outputs, so that they do not change
  // with the folder the program is built in.
  const std::string path = argv[1];
  const std::string origin = path.substr(path.find_last_of("/\\") + 1);
  std::string qtSource;
  if (!QtSource(dialogs, origin, &qtSource)) return 1;
  if (!WriteText(argv[2], qtSource) || !WriteText(argv[3], CheckTable(dialogs, origin))) return 1;
  return 0;
}
