// Builds VKS text (blocks and assignments) for tests and the demo data.
#pragma once
#include <string>
#include <string_view>

class VksWriter {
 public:
  VksWriter& Open(std::string_view name);
  VksWriter& Set(std::string_view key, std::string_view value);
  VksWriter& Close();
  const std::string& Text() const { return text_; }

 private:
  void Indent();
  std::string text_;
  int depth_ = 0;
};

// depth blocks nested one inside the other, each named "n".
std::string VksNestedText(int depth);
