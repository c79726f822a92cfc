// libFuzzer target for the terminal's input: keys and start-up answers mixed, as a terminal
// sends them. Whatever the bytes, the decoder must stay within its buffers, every key it gives
// must be one the console knows, and the bytes fed in one piece or one at a time, with pauses
// shorter than the quiet time between them, must give the same keys and the same answers.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "frontends/terminal/terminal_input.h"

namespace {

struct Decoded {
  std::vector<KeyEvent> keys;
  TerminalAnswers answers;
  int rounds = 0;
};

bool sameKey(const KeyEvent& a, const KeyEvent& b) {
  return a.key == b.key && a.length == b.length && a.bytes[0] == b.bytes[0] &&
         a.bytes[1] == b.bytes[1] && a.shiftState == b.shiftState && a.function == b.function;
}

void checkKey(const KeyEvent& event) {
  if (event.key > PhysicalKey::Function) std::abort();
  if (event.key == PhysicalKey::Character && (event.length < 1 || event.length > 2)) std::abort();
  if (event.key == PhysicalKey::Function && (event.function < 1 || event.function > 9)) {
    std::abort();
  }
}

// The start-up as the frontend has it: the first round asked, the next asked whenever one is
// answered; byte by byte at the times given, or all at once when times is null.
Decoded decode(const uint8_t* data, size_t size, const uint8_t* pauses) {
  TerminalInput input(StartupSetting{true, false});
  Decoded decoded;
  input.nextRound();
  int64_t now = 0;
  const auto take = [&] {
    while (input.takeRoundAnswered()) {
      ++decoded.rounds;
      input.nextRound();
    }
    KeyEvent event;
    while (input.next(event)) decoded.keys.push_back(event);
  };
  if (!pauses) {
    input.feed(data, size, now);
  } else {
    for (size_t i = 0; i < size; ++i) {
      now += pauses[i] % ESCAPE_QUIET_MS;
      input.timeIs(now);
      input.feed(data + i, 1, now);
      take();
    }
  }
  input.timeIs(now + ESCAPE_QUIET_MS);
  if (input.waitingForMore()) std::abort();
  take();
  decoded.answers = input.answers();
  return decoded;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Decoded whole = decode(data, size, nullptr);
  // The pauses are the bytes themselves read backwards: any choice below the quiet time will do.
  std::vector<uint8_t> pauses(data, data + size);
  for (size_t i = 0; i < size; ++i) pauses[i] = data[size - 1 - i];
  const Decoded apart = decode(data, size, pauses.data());
  if (whole.keys.size() != apart.keys.size()) std::abort();
  for (size_t i = 0; i < whole.keys.size(); ++i) {
    checkKey(whole.keys[i]);
    if (!sameKey(whole.keys[i], apart.keys[i])) std::abort();
  }
  // The rounds may differ: fed at once, the second round's answers come before it is asked.
  if (!(whole.answers == apart.answers)) std::abort();
  if (whole.rounds > 2 || apart.rounds > 2) std::abort();
  return 0;
}
