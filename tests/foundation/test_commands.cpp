/*
 * Follows a console line from text to handler. Cmd_Tokenize cuts the line into the store of a
 * CommandArgs, Cmd_SubstituteArgs may swap in tokens of another one, the argument getters turn
 * tokens into numbers, and Cmd_Dispatch looks the first token up and calls the handler if the
 * caller's mask allows its class; Cmd_RunScript does this for the lines of a text. The command
 * table and the default handler are shared by the whole process, so the CommandTable fixture
 * clears them. The test handlers write what they were given to g_calls, which shows who ran and in
 * what order.
 */
#include "foundation/commands.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {
std::vector<std::string> TokensOf(const CommandArgs& args) {
  std::vector<std::string> out;
  for (int i = 0; i < args.count; ++i) out.emplace_back(args.tokens[i]);
  return out;
}

std::string Words(int n) {
  std::string line;
  for (int i = 0; i < n; ++i) line += "w" + std::to_string(i) + " ";
  return line;
}

std::vector<std::string> FirstWords(int n) {
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out.push_back("w" + std::to_string(i));
  return out;
}

// Every handler call, as "<handler>:<tokens joined by blanks>".
std::vector<std::string> g_calls;

std::string Joined(const CommandArgs& args) {
  std::string s;
  for (int i = 0; i < args.count; ++i) s += (i ? " " : "") + std::string(args.tokens[i]);
  return s;
}
void HandlerA(const CommandArgs& args) { g_calls.push_back("A:" + Joined(args)); }
void HandlerB(const CommandArgs& args) { g_calls.push_back("B:" + Joined(args)); }
void DefaultHandler(const CommandArgs& args) { g_calls.push_back("default:" + Joined(args)); }

class CommandTable : public ::testing::Test {
 protected:
  void SetUp() override {
    Cmd_ClearTable();
    Cmd_SetDefaultHandler(nullptr, 0);
    g_calls.clear();
  }
  void TearDown() override { Cmd_ClearTable(); }
  // Returns the class of the command that ran, or 0 when none did. A null end means the line is
  // read up to its zero.
  static uint32_t Run(const char* line, uint32_t mask) {
    CommandArgs args;
    Cmd_InitArgs(&args);
    Cmd_Tokenize(&args, line, nullptr);
    return Cmd_Dispatch(args, mask);
  }
};
}  // namespace

TEST(Tokenizer, Table) {
  struct Case {
    std::string line;
    std::vector<std::string> tokens;
  };
  // The store holds 126 bytes. a60 with its zero takes 61, which leaves 65: 64 letters of the
  // second word and its zero, so b64 is what remains of 70.
  const std::string a60(60, 'a'), b64(64, 'b');
  const std::vector<Case> cases = {
      {"", {}},
      {"     ", {}},
      {"   \t # only a comment", {}},
      {"give  metal\t100", {"give", "metal", "100"}},
      {"word#rest of the line", {"word"}},
      {"a # b c", {"a"}},
      {"  lead\r", {"lead"}},
      {"one\ntwo", {"one", "two"}},
      {Words(20), FirstWords(20)},
      {Words(25), FirstWords(20)},  // later words are not recorded
      // A word longer than the store is cut with its zero inside the store.
      {std::string(200, 'x'), {std::string(125, 'x')}},
      // The store fills inside the second word: it is cut and the rest dropped.
      {a60 + " " + std::string(70, 'b') + " c", {a60, b64}},
      // Tokens of exactly the store's size: 63 + 1 + 61 + 1 = 126; nothing more fits.
      {std::string(63, 'p') + " " + std::string(61, 'q') + " r", {std::string(63, 'p'), std::string(61, 'q')}},
  };
  for (const Case& c : cases) {
    CommandArgs args;
    Cmd_InitArgs(&args);
    Cmd_Tokenize(&args, c.line.c_str(), nullptr);
    EXPECT_EQ(TokensOf(args), c.tokens) << c.line;
    for (int i = 0; i < args.count; ++i) {
      const char* t = args.tokens[i];
      ASSERT_GE(t, args.store);
      ASSERT_LT(t, args.store + kCommandStoreSize);
      size_t room = size_t(args.store + kCommandStoreSize - t);
      EXPECT_LT(strnlen(t, room), room) << "token " << i << " has no zero inside the store";
    }
  }
}

TEST(Tokenizer, StopsAtTheGivenEnd) {
  const char* line = "abc def ghi";
  CommandArgs args;
  // No Cmd_InitArgs here: Cmd_Tokenize sets the count itself, and the second call brings it from 2
  // down to 0.
  Cmd_Tokenize(&args, line, line + 5);
  EXPECT_EQ(TokensOf(args), (std::vector<std::string>{"abc", "d"}));
  Cmd_Tokenize(&args, line, line);
  EXPECT_EQ(args.count, 0);
}

TEST(Tokenizer, SubstitutesFromTheContext) {
  CommandArgs context, args;
  Cmd_Tokenize(&context, "run fast", nullptr);
  Cmd_Tokenize(&args, "go %2 %1 % %0 %x %-1 100%", nullptr);
  // %1 is the context's second token, since counting starts at 0. "100%" stays because the sign
  // does not lead the token.
  Cmd_SubstituteArgs(&args, context);
  // "%" alone and "%x" read as 0; 2 and -1 are outside the context's two tokens.
  EXPECT_EQ(TokensOf(args), (std::vector<std::string>{"go", "%2", "fast", "run", "run", "run", "%-1", "100%"}));
  // Only the pointer is taken over, so the context must live as long as args is used.
  EXPECT_EQ(args.tokens[2], context.tokens[1]);  // the context's own token
}

TEST(Tokenizer, TypedArguments) {
  CommandArgs args;
  Cmd_Tokenize(&args, "cmd 12ab 3.5 -7 +4 x 1e3", nullptr);
  struct IntCase {
    int index;
    int32_t def, expected;
  };
  // The default is for an index outside the seven tokens. A token that is there but does not start
  // with a number gives 0, not the default: "x" at 5 gives 0 and not 9.
  const IntCase ints[] = {{1, 0, 12}, {2, 0, 3}, {3, 0, -7}, {4, 0, 4}, {5, 9, 0}, {7, 55, 55}, {-1, 66, 66}, {0, 1, 0}};
  for (const IntCase& c : ints) EXPECT_EQ(Cmd_GetArgInt(args, c.index, c.def), c.expected) << c.index;
  EXPECT_DOUBLE_EQ(Cmd_GetArgFloat(args, 2, 0), 3.5);
  EXPECT_DOUBLE_EQ(Cmd_GetArgFloat(args, 1, 0), 12);
  EXPECT_DOUBLE_EQ(Cmd_GetArgFloat(args, 3, 0), -7);
  EXPECT_DOUBLE_EQ(Cmd_GetArgFloat(args, 6, 0), 1000);
  EXPECT_DOUBLE_EQ(Cmd_GetArgFloat(args, 5, 2), 0);
  EXPECT_DOUBLE_EQ(Cmd_GetArgFloat(args, 7, 1.25), 1.25);
  EXPECT_STREQ(Cmd_GetArgString(args, 0, "none"), "cmd");
  EXPECT_STREQ(Cmd_GetArgString(args, 7, "none"), "none");
  EXPECT_STREQ(Cmd_GetArgString(args, -2, "none"), "none");
}

TEST_F(CommandTable, LookupClassMasksAndTheDefaultHandler) {
  Cmd_Register("Senderror", HandlerA, 1);
  // Class 3 is two bits, and one in common with the mask is enough. The result is the command's
  // whole class, not the shared bits: mask 2 gives 3.
  Cmd_Register("zeta", HandlerB, 3);
  Cmd_SetDefaultHandler(DefaultHandler, 4);
  struct Case {
    const char* line;
    uint32_t mask;
    uint32_t result;
    const char* call;  // null: no handler runs
  };
  const Case cases[] = {
      {"senderror 5", 1, 1, "A:senderror 5"},
      {"SENDERROR", 1, 1, "A:SENDERROR"},
      {"SendError", 0xFF, 1, "A:SendError"},
      {"senderror", 4, 4, "default:senderror"},  // class not allowed: falls to the default
      {"senderror", 2, 0, nullptr},              // ... which is not allowed either
      {"zeta", 2, 3, "B:zeta"},
      {"unknown word", 4, 4, "default:unknown word"},
      {"unknown", 1, 0, nullptr},
      {"", 0xFF, 0, nullptr},
      {"   # comment", 0xFF, 0, nullptr},
      {"senderro", 1, 0, nullptr},
      {"senderrorx", 1, 0, nullptr},
  };
  for (const Case& c : cases) {
    g_calls.clear();
    EXPECT_EQ(Run(c.line, c.mask), c.result) << c.line;
    if (c.call) {
      EXPECT_EQ(g_calls, std::vector<std::string>{c.call}) << c.line;
    } else {
      EXPECT_TRUE(g_calls.empty()) << c.line;
    }
  }
}

TEST_F(CommandTable, RegisteringAgainInAnotherCaseReplacesTheEntry) {
  Cmd_Register("Senderror", HandlerA, 1);
  // The names match without regard to case, so the new entry takes over both handler and class:
  // mask 1, which the old one allowed, now finds nothing.
  Cmd_Register("SENDERROR", HandlerB, 8);
  EXPECT_EQ(Run("senderror", 1), 0u);
  EXPECT_EQ(Run("senderror", 8), 8u);
  EXPECT_EQ(g_calls, std::vector<std::string>{"B:senderror"});
}

TEST_F(CommandTable, TablesAndManyNamesStaySorted) {
  const ConsoleCommand table[] = {{"mouse", HandlerA, 1}, {"Alpha", HandlerA, 1}, {"beta", HandlerB, 2}, {nullptr, nullptr, 0}};
  Cmd_RegisterTable(table);
  std::vector<std::string> names;
  // Multiplying by 7919 modulo 1000 gives 200 different numbers out of order (0, 919, 838 and so
  // on), so names are registered in scattered order; the X and y endings mix the cases as well.
  for (int i = 0; i < 200; ++i) names.push_back("cmd" + std::to_string((i * 7919) % 1000) + (i % 2 ? "X" : "y"));
  for (const auto& n : names) Cmd_Register(n.c_str(), HandlerB, 16);
  EXPECT_EQ(Run("ALPHA", 1), 1u);
  EXPECT_EQ(Run("Beta", 2), 2u);
  EXPECT_EQ(Run("mouse", 1), 1u);
  for (const auto& n : names) ASSERT_EQ(Run(n.c_str(), 16), 16u) << n;
  Cmd_ClearTable();
  EXPECT_EQ(Run("alpha", 0xFF), 0u);
}

TEST_F(CommandTable, ScriptsRunEveryLineWithTheContext) {
  Cmd_Register("alpha", HandlerA, 1);
  Cmd_Register("beta", HandlerB, 2);
  Cmd_SetDefaultHandler(DefaultHandler, 4);
  CommandArgs context;
  Cmd_Tokenize(&context, "script FIRST second", nullptr);
  const std::string text = "alpha %1\n\n   # a comment line\nbeta %2 x\r\nnothing\nbeta last";
  // 7 is the classes of all commands run, combined: 1 | 2 | 4. The blank line and the comment line
  // add nothing.
  EXPECT_EQ(Cmd_RunScript(text.data(), text.size(), &context, 0xFF), 7u);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"A:alpha FIRST", "B:beta second x", "default:nothing", "B:beta last"}));

  g_calls.clear();
  // The length alone ends the text: 8 characters stop before the first line break. Without a
  // context %1 is passed on unchanged.
  EXPECT_EQ(Cmd_RunScript(text.data(), 8, nullptr, 1), 1u);  // only "alpha %1", no context
  EXPECT_EQ(g_calls, std::vector<std::string>{"A:alpha %1"});
  g_calls.clear();
  EXPECT_EQ(Cmd_RunScript(text.data(), text.size(), &context, 1), 1u);
  EXPECT_EQ(Cmd_RunScript("", 0, nullptr, 0xFF), 0u);
}

TEST(CommandLines, FindLineEnd) {
  // Gives the offset of the line break, or the length when none comes before it.
  EXPECT_EQ(Cmd_FindLineEnd("ab\ncd", 5), 2u);
  EXPECT_EQ(Cmd_FindLineEnd("abc", 3), 3u);
  EXPECT_EQ(Cmd_FindLineEnd("ab\ncd", 2), 2u);
  EXPECT_EQ(Cmd_FindLineEnd("\n", 1), 0u);
  EXPECT_EQ(Cmd_FindLineEnd("", 0), 0u);
}
