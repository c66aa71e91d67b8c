/*
 * Appends blocks and assignments to one string, indented by two spaces for each open block.
 */
#include "tests/support/vks_text.h"

void VksWriter::Indent() { text_.append(size_t(depth_) * 2, ' '); }

VksWriter& VksWriter::Open(std::string_view name) {
  Indent();
  text_ += "[";
  text_ += name;
  text_ += "]\n";
  Indent();
  text_ += "{\n";
  ++depth_;
  return *this;
}

VksWriter& VksWriter::Set(std::string_view key, std::string_view value) {
  Indent();
  text_ += key;
  text_ += "=";
  text_ += value;
  text_ += ";\n";
  return *this;
}

VksWriter& VksWriter::Close() {
  // The depth drops first, so the brace lines up with the one Open wrote.
  --depth_;
  Indent();
  text_ += "}\n";
  return *this;
}

// A depth of 2 gives "[n]{[n]{}}".
std::string VksNestedText(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += "[n]{";
  text.append(size_t(depth), '}');
  return text;
}
