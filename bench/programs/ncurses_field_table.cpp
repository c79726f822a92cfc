// The anchor for the programs' start, memory and keys: a plain ncurses program that draws a
// screen like the definition editor's field table (a double frame, a title, 28 rows of a name, a
// size and a bar in colour, a help line), moves the selection over the fields with the arrow
// keys, redrawing the two rows that change, and ends on q.
#define NCURSES_WIDECHAR 1
#include <curses.h>

#include <algorithm>
#include <clocale>
#include <cstdio>

int main() {
  std::setlocale(LC_ALL, "");
  initscr();
  raw();
  noecho();
  keypad(stdscr, TRUE);
  start_color();
  init_pair(1, COLOR_CYAN, COLOR_BLACK);
  init_pair(2, COLOR_BLACK, COLOR_GREEN);
  init_pair(3, COLOR_YELLOW, COLOR_BLACK);
  attron(COLOR_PAIR(1));
  box(stdscr, 0, 0);
  attroff(COLOR_PAIR(1));
  mvaddstr(1, 30, "定義ファイルの作成");
  // A field's row: its name and size, and its bar, in the selection's colours when chosen.
  auto drawField = [](int field, bool chosen) {
    int row = 3 + field % 14, column = field < 14 ? 3 : 42;
    char text[40];
    std::snprintf(text, sizeof text, "%2d 項目名%-8d %2d", field + 1, field + 1, 10);
    const int pair = chosen ? 2 : 3;
    attron(COLOR_PAIR(pair));
    mvaddstr(row, column, text);
    attroff(COLOR_PAIR(pair));
    attron(COLOR_PAIR(2));
    mvaddstr(row, column + 26, "          ");
    attroff(COLOR_PAIR(2));
  };
  for (int field = 0; field < 28; ++field) drawField(field, field == 0);
  mvaddstr(23, 2, "[↑↓]…選択  [←→]…サイズの増減  [RETURN]…項目名の変更");
  refresh();
  for (int chosen = 0;;) {
    const int key = getch();
    if (key == 'q') break;
    const int next = key == KEY_DOWN ? std::min(chosen + 1, 27)
                     : key == KEY_UP ? std::max(chosen - 1, 0)
                                     : chosen;
    if (next == chosen) continue;
    drawField(chosen, false);
    drawField(next, true);
    chosen = next;
    refresh();
  }
  endwin();
  return 0;
}
