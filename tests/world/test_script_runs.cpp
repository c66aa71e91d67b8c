// The machine runs sequences of push, push, operator, store or branch as single steps. Random
// programs built mostly of such sequences must leave exactly the stack a plain model of the
// instructions leaves, one instruction at a time.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "tests/support/script_recorder.h"
#include "world/script.h"

namespace {

enum class M { Push, PushLocal, PopLocal, AddLocal, Drop, Binary, JumpIfZero, Label };

struct Step {
  M kind;
  int32_t arg;        // constant, local, or label number
  std::string name;   // the operator's mnemonic
};

int32_t Apply(const std::string& op, int32_t a, int32_t b) {
  uint32_t ua = uint32_t(a), ub = uint32_t(b);
  if (op == "Add") return int32_t(ua + ub);
  if (op == "Subtract") return int32_t(ua - ub);
  if (op == "Multiply") return int32_t(ua * ub);
  if (op == "BitAnd") return a & b;
  if (op == "BitOr") return a | b;
  if (op == "BitXor") return a ^ b;
  if (op == "Less") return a < b;
  if (op == "LessEqual") return a <= b;
  if (op == "Greater") return a > b;
  if (op == "GreaterEqual") return a >= b;
  if (op == "Equal") return a == b;
  return a != b;  // NotEqual
}

struct Model {
  std::array<int32_t, 32> stack{};
  int top = -1;
  void Run(const std::vector<Step>& steps) {
    for (size_t i = 0; i < steps.size(); ++i) {
      const Step& s = steps[i];
      switch (s.kind) {
        case M::Push: stack[size_t(++top)] = s.arg; break;
        case M::PushLocal: {
          int32_t v = stack[size_t(s.arg)];
          stack[size_t(++top)] = v;
          break;
        }
        case M::PopLocal: {
          int32_t v = stack[size_t(top--)];
          stack[size_t(s.arg)] = v;
          break;
        }
        case M::AddLocal: ++top; break;
        case M::Drop: --top; break;
        case M::Binary: {
          int32_t b = stack[size_t(top--)];
          stack[size_t(top)] = Apply(s.name, stack[size_t(top)], b);
          break;
        }
        case M::JumpIfZero:
          if (stack[size_t(top--)] == 0)
            while (!(steps[i].kind == M::Label && steps[i].arg == s.arg)) ++i;
          break;
        case M::Label: break;
      }
    }
  }
};

std::string Source(const std::vector<Step>& steps) {
  std::string text = "func F\n";
  for (const Step& s : steps) {
    switch (s.kind) {
      case M::Push: text += "Push " + std::to_string(s.arg); break;
      case M::PushLocal: text += "PushLocal " + std::to_string(s.arg); break;
      case M::PopLocal: text += "PopLocal " + std::to_string(s.arg); break;
      case M::AddLocal: text += "AddLocal"; break;
      case M::Drop: text += "Drop"; break;
      case M::Binary: text += s.name; break;
      case M::JumpIfZero: text += "JumpIfZero L" + std::to_string(s.arg); break;
      case M::Label: text += "L" + std::to_string(s.arg) + ":"; break;
    }
    text += "\n";
  }
  return text + "Push 100000\nSleep\n";
}

std::vector<Step> RandomProgram(std::mt19937& rng) {
  const char* stores[] = {"Add", "Subtract", "Multiply", "BitAnd", "BitOr", "BitXor"};
  const char* compares[] = {"Less", "LessEqual", "Greater", "GreaterEqual", "Equal", "NotEqual"};
  auto value = [&] { return int32_t(rng() % 7) - 3 + (rng() % 4 == 0 ? int32_t(rng()) : 0); };
  std::vector<Step> steps;
  for (int i = 0; i < 6; ++i) steps.push_back({M::AddLocal, 0, ""});
  int depth = 6, labels = 0;
  std::vector<int> open;  // labels still to place, each after the chunk that follows its jump
  for (int chunk = 0; chunk < 40; ++chunk) {
    // Locals reach past the top now and then, into the entries the runs leave behind.
    auto local = [&] { return int32_t(rng() % uint32_t(depth + 2)); };
    auto second = [&](std::vector<Step>* out) {
      if (rng() % 2) out->push_back({M::PushLocal, local(), ""});
      else out->push_back({M::Push, value(), ""});
    };
    std::vector<Step> c;
    switch (rng() % 5) {
      case 0:
      case 1:  // a store run
        c.push_back({M::PushLocal, local(), ""});
        second(&c);
        c.push_back({M::Binary, 0, stores[rng() % 6]});
        c.push_back({M::PopLocal, local(), ""});
        break;
      case 2:  // a branch run over the next chunk
        c.push_back({M::PushLocal, local(), ""});
        second(&c);
        c.push_back({M::Binary, 0, compares[rng() % 6]});
        c.push_back({M::JumpIfZero, labels, ""});
        open.push_back(labels++);
        break;
      case 3:  // single steps that move the top
        if (depth < 24) {
          second(&c);
          ++depth;
        } else {
          c.push_back({M::Drop, 0, ""});
          --depth;
        }
        break;
      default:  // a plain operator on the two top entries
        if (depth > 7) {
          c.push_back({M::Binary, 0, (rng() % 2 ? stores : compares)[rng() % 6]});
          --depth;
        }
        break;
    }
    steps.insert(steps.end(), c.begin(), c.end());
    if (c.empty() || c.back().kind != M::JumpIfZero) {
      for (int l : open) steps.push_back({M::Label, l, ""});
      open.clear();
    }
  }
  for (int l : open) steps.push_back({M::Label, l, ""});
  return steps;
}

TEST(ScriptRuns, RandomProgramsMatchThePlainModel) {
  std::mt19937 rng(2026);
  for (int program = 0; program < 300; ++program) {
    std::vector<Step> steps = RandomProgram(rng);
    ScriptFilePtr file = Fixture_LoadScript(Source(steps));
    ASSERT_TRUE(file);
    RecordingScriptMachine m(file.get());
    ASSERT_EQ(m.StartScriptNoArgs("F", nullptr, 1), 1);
    Model model;
    model.Run(steps);
    const ScriptThread& t = m.Thread(0);
    ASSERT_EQ(t.state, kThreadSleeping) << Source(steps);
    EXPECT_EQ(t.stackTop, model.top) << Source(steps);
    // The sleep's constant went into the entry above the top; every other entry must agree.
    model.stack[size_t(model.top + 1)] = 100000;
    for (int i = 0; i < 32; ++i) ASSERT_EQ(t.stack[i], model.stack[size_t(i)]) << "entry " << i << "\n" << Source(steps);
  }
}

}  // namespace
