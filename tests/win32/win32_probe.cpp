// quorvel-probe.exe: reads the windows of a running program for the
// end-to-end test, which runs it under the same Wine as quorvel.exe, and
// types for it. The clicks are real X input sent by the test driver; keys go
// in through SendInput, the system's input queue, to whichever window has
// the keyboard focus, as a keyboard's would (the X keyboard does not reach
// Wine's windows on a display without a window manager).
//
//   find CAPTION              wait for the top-level window; print its rectangle
//   gone CAPTION              wait until no such window is left
//   controls CAPTION          one line per child control (see PrintControl)
//   center CAPTION ID         screen point in the middle of control ID
//   row CAPTION ID ROW        screen point in the middle of a list box row
//   closebox CAPTION          screen point on the window's close box
//   focus CAPTION             id of the control with the keyboard focus
//   msgbox [MS]               wait for a message box (20 s, or MS milliseconds);
//                             print its caption, text, the screen point of
//                             its button and the screen rectangle of its
//                             icon; exit code 2 when none came
//   raisebox                  bring the open message box to the front, as a
//                             user switching to it would
//   dialog CAPTION CLASS ID   screen point of the control ID within the window
//   key NAME...               press and release keys: Return, Escape, Tab, End,
//                             Home, BackSpace, Delete, with shift+ or ctrl+
//   type TEXT                 type the text, one character after another
//   paste FILE                put the text of FILE (UTF-8) on the clipboard
//                             and press Ctrl+V, as a user pasting a long list
//
// CAPTION is matched exactly; windows are waited for up to 20 seconds.
// Output lines are tab-separated fields, texts with \n and \t escaped.

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr DWORD PROBE_WAIT_MS = 20000;
constexpr DWORD PROBE_POLL_MS = 50;
// The message text of a message box is a static control with this id, on
// Windows and on Wine alike.
constexpr int MESSAGE_BOX_TEXT_ID = 0xFFFF;

std::string Escaped(const char* text) {
  std::string out;
  for (const char* p = text; *p; ++p) {
    if (*p == '\n') {
      out += "\\n";
    } else if (*p == '\r') {
      out += "\\r";
    } else if (*p == '\t') {
      out += "\\t";
    } else if (*p == '\\') {
      out += "\\\\";
    } else {
      out += *p;
    }
  }
  return out;
}

// WM_GETTEXT, not GetWindowTextA: for a window of another process that
// returns only the text the window was created with, never what an edit
// control holds now. Read as UTF-16, the form Wine marshals between
// processes, and converted to the program's code page.
std::string WindowText(HWND window) {
  wchar_t wide[4096] = {};
  char text[8192] = {};
  DWORD_PTR copied = 0;
  if (SendMessageTimeoutW(window, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(wide),
                          SMTO_ABORTIFHUNG, 5000, &copied) == 0) {
    return "";
  }
  WideCharToMultiByte(CP_ACP, 0, wide, -1, text, sizeof(text), nullptr, nullptr);
  return text;
}

std::string ClassOf(HWND window) {
  char name[256] = {};
  GetClassNameA(window, name, sizeof(name));
  return name;
}

struct FindRequest {
  const char* caption;
  HWND found;
};

BOOL CALLBACK FindTopLevel(HWND window, LPARAM context) {
  auto* request = reinterpret_cast<FindRequest*>(context);
  if (IsWindowVisible(window) && WindowText(window) == request->caption) {
    request->found = window;
    return FALSE;
  }
  return TRUE;
}

HWND FindWindowByCaption(const char* caption) {
  FindRequest request{caption, nullptr};
  EnumWindows(FindTopLevel, reinterpret_cast<LPARAM>(&request));
  return request.found;
}

HWND WaitForWindow(const char* caption) {
  const DWORD start = GetTickCount();
  for (;;) {
    if (HWND window = FindWindowByCaption(caption)) return window;
    if (GetTickCount() - start > PROBE_WAIT_MS) return nullptr;
    Sleep(PROBE_POLL_MS);
  }
}

void PrintCenter(HWND control) {
  RECT r{};
  GetWindowRect(control, &r);
  printf("%ld\t%ld\n", (r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

int Fail(const char* what, const char* detail) {
  fprintf(stderr, "quorvel-probe: %s %s\n", what, detail);
  return 1;
}

// id, class, enabled, checked (buttons: 0/1, others -), text; a list box
// adds its selected row and its rows.
BOOL CALLBACK PrintControl(HWND control, LPARAM) {
  const std::string cls = ClassOf(control);
  const int id = GetDlgCtrlID(control);
  std::string checked = "-";
  if (_stricmp(cls.c_str(), "Button") == 0) {
    checked = std::to_string(SendMessageA(control, BM_GETCHECK, 0, 0));
  }
  printf("%d\t%s\t%d\t%s\t%s", id, cls.c_str(), IsWindowEnabled(control) ? 1 : 0, checked.c_str(),
         Escaped(WindowText(control).c_str()).c_str());
  if (_stricmp(cls.c_str(), "ListBox") == 0) {
    const LRESULT count = SendMessageA(control, LB_GETCOUNT, 0, 0);
    printf("\t%ld", static_cast<long>(SendMessageA(control, LB_GETCURSEL, 0, 0)));
    for (LRESULT row = 0; row < count; ++row) {
      // Rows are read as UTF-16: the list box keeps them so, and a narrow
      // LB_GETTEXT from another process is not converted.
      wchar_t wide[512] = {};
      char text[1024] = {};
      if (SendMessageW(control, LB_GETTEXTLEN, row, 0) < 512) {
        SendMessageW(control, LB_GETTEXT, row, reinterpret_cast<LPARAM>(wide));
        WideCharToMultiByte(CP_ACP, 0, wide, -1, text, sizeof(text), nullptr, nullptr);
      }
      printf("\t%s", Escaped(text).c_str());
    }
  }
  printf("\n");
  return TRUE;
}

// A message box: a dialog-class window with the message-text static. The
// program never shows a box without text, so a box whose text is still empty
// is one caught while it is being made (or some other dialog of that shape):
// it is passed over, and the wait goes on until the text is there.
struct MessageBoxRequest {
  HWND found;
  bool needText;
};

BOOL CALLBACK FindMessageBox(HWND window, LPARAM context) {
  auto* request = reinterpret_cast<MessageBoxRequest*>(context);
  if (!IsWindowVisible(window) || ClassOf(window) != "#32770") return TRUE;
  HWND text = GetDlgItem(window, MESSAGE_BOX_TEXT_ID);
  if (text == nullptr || (request->needText && WindowText(text).empty())) return TRUE;
  request->found = window;
  return FALSE;
}

// The icon of a message box: its static control with SS_ICON style.
BOOL CALLBACK FindIconStatic(HWND child, LPARAM context) {
  if (_stricmp(ClassOf(child).c_str(), "Static") == 0 &&
      (GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON && IsWindowVisible(child)) {
    *reinterpret_cast<HWND*>(context) = child;
    return FALSE;
  }
  return TRUE;
}

HWND OpenMessageBox() {
  MessageBoxRequest request{nullptr, false};
  EnumWindows(FindMessageBox, reinterpret_cast<LPARAM>(&request));
  return request.found;
}

int ProbeRaiseBox() {
  HWND box = OpenMessageBox();
  if (!box) return Fail("no message box", "");
  SetForegroundWindow(box);
  BringWindowToTop(box);
  return 0;
}

int ProbeMessageBox(DWORD waitMs) {
  const DWORD start = GetTickCount();
  MessageBoxRequest request{nullptr, true};
  while (!request.found) {
    EnumWindows(FindMessageBox, reinterpret_cast<LPARAM>(&request));
    if (request.found) break;
    if (GetTickCount() - start > waitMs) {
      // One without text is still worth reporting at the end: the driver
      // then shows what stood there instead of saying none came.
      request.needText = false;
      EnumWindows(FindMessageBox, reinterpret_cast<LPARAM>(&request));
      if (request.found) break;
      printf("none\n");
      return 2;
    }
    Sleep(PROBE_POLL_MS);
  }
  HWND box = request.found;
  HWND button = GetDlgItem(box, IDOK);
  if (!button) button = GetDlgItem(box, IDCANCEL);
  if (!button) return Fail("message box without a button", "");
  RECT r{};
  GetWindowRect(button, &r);
  // Icon handles belong to the process that loaded them, so the icon is
  // reported by its place on the screen, for the driver to look at.
  HWND icon = nullptr;
  EnumChildWindows(box, FindIconStatic, reinterpret_cast<LPARAM>(&icon));
  RECT i{};
  if (icon) GetWindowRect(icon, &i);
  printf("%s\t%s\t%ld\t%ld\t%ld\t%ld\t%ld\t%ld\n", Escaped(WindowText(box).c_str()).c_str(),
         Escaped(WindowText(GetDlgItem(box, MESSAGE_BOX_TEXT_ID)).c_str()).c_str(),
         (r.left + r.right) / 2, (r.top + r.bottom) / 2, i.left, i.top, i.right - i.left,
         i.bottom - i.top);
  return 0;
}

int ProbeCloseBox(HWND window) {
  // Ask the window itself where its close box is: walk the caption row
  // from the right edge until the hit test says HTCLOSE.
  RECT r{};
  GetWindowRect(window, &r);
  for (LONG y = r.top; y < r.top + 40 && y < r.bottom; ++y) {
    for (LONG x = r.right - 1; x > r.right - 80 && x > r.left; --x) {
      const LRESULT hit = SendMessageA(window, WM_NCHITTEST, 0, MAKELPARAM(x, y));
      if (hit == HTCLOSE) {
        // Step into the middle of the box along the row.
        LONG left = x;
        while (left > r.left &&
               SendMessageA(window, WM_NCHITTEST, 0, MAKELPARAM(left - 1, y)) == HTCLOSE) {
          --left;
        }
        printf("%ld\t%ld\n", (left + x) / 2, y + 4);
        return 0;
      }
    }
  }
  return Fail("no close box on", WindowText(window).c_str());
}

int ProbeFocus(HWND window) {
  GUITHREADINFO info{};
  info.cbSize = sizeof(info);
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info)) {
    return Fail("no thread information for", WindowText(window).c_str());
  }
  if (info.hwndFocus == window) {
    printf("dialog\n");
  } else if (info.hwndFocus == nullptr) {
    printf("none\n");
  } else {
    printf("%d\n", GetDlgCtrlID(info.hwndFocus));
  }
  return 0;
}

int ProbeRow(HWND window, int id, int row) {
  HWND list = GetDlgItem(window, id);
  RECT item{};
  if (!list || SendMessageA(list, LB_GETITEMRECT, row, reinterpret_cast<LPARAM>(&item)) == LB_ERR) {
    return Fail("no such list row in", WindowText(window).c_str());
  }
  POINT p{(item.left + item.right) / 2, (item.top + item.bottom) / 2};
  ClientToScreen(list, &p);
  printf("%ld\t%ld\n", p.x, p.y);
  return 0;
}

struct ClassChildRequest {
  const char* cls;
  int id;
  HWND found;
};

BOOL CALLBACK FindClassChild(HWND child, LPARAM context) {
  auto* request = reinterpret_cast<ClassChildRequest*>(context);
  if (GetDlgCtrlID(child) == request->id && _stricmp(ClassOf(child).c_str(), request->cls) == 0 &&
      IsWindowVisible(child)) {
    request->found = child;
    return FALSE;
  }
  return TRUE;
}

struct KeyName {
  const char* name;
  WORD key;
};

constexpr KeyName KEY_NAMES[] = {
    {"Return", VK_RETURN}, {"Escape", VK_ESCAPE},  {"Tab", VK_TAB},       {"End", VK_END},
    {"Home", VK_HOME},     {"BackSpace", VK_BACK}, {"Delete", VK_DELETE}, {"space", VK_SPACE},
};

INPUT KeyInput(WORD key, bool up) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = key;
  input.ki.wScan = static_cast<WORD>(MapVirtualKeyA(key, MAPVK_VK_TO_VSC));
  input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  if (key == VK_END || key == VK_HOME || key == VK_DELETE)
    input.ki.dwFlags |= KEYEVENTF_EXTENDEDKEY;
  return input;
}

void Send(INPUT input) {
  SendInput(1, &input, sizeof(input));
  // One event at a time, each given time to arrive: the receiving thread
  // reads the key state as it handles each message.
  Sleep(15);
}

int ProbeKeys(int count, char** names) {
  for (int i = 0; i < count; ++i) {
    std::string name = names[i];
    WORD modifier = 0;
    if (name.rfind("shift+", 0) == 0) {
      modifier = VK_SHIFT;
      name = name.substr(6);
    } else if (name.rfind("ctrl+", 0) == 0) {
      modifier = VK_CONTROL;
      name = name.substr(5);
    }
    WORD key = 0;
    for (const KeyName& k : KEY_NAMES) {
      if (name == k.name) key = k.key;
    }
    if (key == 0 && name.size() == 1) key = static_cast<WORD>(VkKeyScanA(name[0]) & 0xFF);
    if (key == 0) return Fail("unknown key", names[i]);
    if (modifier) Send(KeyInput(modifier, false));
    Send(KeyInput(key, false));
    Send(KeyInput(key, true));
    if (modifier) Send(KeyInput(modifier, true));
  }
  return 0;
}

int ProbeType(const char* text) {
  for (const char* p = text; *p; ++p) {
    for (bool up : {false, true}) {
      INPUT input{};
      input.type = INPUT_KEYBOARD;
      input.ki.wScan = static_cast<unsigned char>(*p);
      input.ki.dwFlags = KEYEVENTF_UNICODE | (up ? KEYEVENTF_KEYUP : 0);
      Send(input);
    }
  }
  return 0;
}

int ProbePaste(const char* file) {
  FILE* in = fopen(file, "rb");
  if (!in) return Fail("cannot read", file);
  std::string text;
  char chunk[4096];
  for (size_t n; (n = fread(chunk, 1, sizeof(chunk), in)) > 0;) text.append(chunk, n);
  fclose(in);
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(length) * sizeof(wchar_t));
  if (!block) return Fail("no memory for", file);
  MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, static_cast<wchar_t*>(GlobalLock(block)),
                      length);
  GlobalUnlock(block);
  if (!OpenClipboard(nullptr)) {
    GlobalFree(block);
    return Fail("clipboard busy for", file);
  }
  EmptyClipboard();
  SetClipboardData(CF_UNICODETEXT, block);
  CloseClipboard();
  char paste[] = "ctrl+v";
  char* keys[] = {paste};
  return ProbeKeys(1, keys);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Fail("usage:", "quorvel-probe COMMAND ARGS");
  const std::string command = argv[1];
  if (command == "raisebox") return ProbeRaiseBox();
  if (command == "key") return ProbeKeys(argc - 2, argv + 2);
  if (command == "paste") return argc >= 3 ? ProbePaste(argv[2]) : Fail("nothing to paste", "");
  if (command == "type") return argc >= 3 ? ProbeType(argv[2]) : Fail("nothing to type", "");
  if (command == "msgbox") {
    return ProbeMessageBox(argc >= 3 ? static_cast<DWORD>(atol(argv[2])) : PROBE_WAIT_MS);
  }
  if (argc < 3) return Fail("missing caption for", argv[1]);
  const char* caption = argv[2];

  if (command == "gone") {
    const DWORD start = GetTickCount();
    while (FindWindowByCaption(caption)) {
      if (GetTickCount() - start > PROBE_WAIT_MS) return Fail("still open:", caption);
      Sleep(PROBE_POLL_MS);
    }
    return 0;
  }

  HWND window = WaitForWindow(caption);
  if (!window) return Fail("no window", caption);

  if (command == "find") {
    RECT r{};
    GetWindowRect(window, &r);
    printf("%ld\t%ld\t%ld\t%ld\n", r.left, r.top, r.right - r.left, r.bottom - r.top);
    return 0;
  }
  if (command == "controls") {
    EnumChildWindows(window, PrintControl, 0);
    return 0;
  }
  if (command == "closebox") return ProbeCloseBox(window);
  if (command == "focus") return ProbeFocus(window);
  if (command == "center" && argc >= 4) {
    HWND control = GetDlgItem(window, atoi(argv[3]));
    if (!control) return Fail("no control", argv[3]);
    PrintCenter(control);
    return 0;
  }
  if (command == "row" && argc >= 5) return ProbeRow(window, atoi(argv[3]), atoi(argv[4]));
  if (command == "dialog" && argc >= 5) {
    ClassChildRequest request{argv[3], atoi(argv[4]), nullptr};
    EnumChildWindows(window, FindClassChild, reinterpret_cast<LPARAM>(&request));
    if (!request.found) return Fail("no such control in", caption);
    PrintCenter(request.found);
    return 0;
  }
  return Fail("unknown command", argv[1]);
}
