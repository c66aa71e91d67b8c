/*
 * Writes sight tables as VKS text and computes sample tables and a disc picture. A table made by
 * Fixture_LosRays can be passed to Fixture_LosVks as it is, while the picture is independent of
 * both.
 */
#include "tests/support/los_tables.h"

#include <algorithm>

#include "tests/support/vks_text.h"

std::string Fixture_LosVks(const std::vector<LosTableDesc>& tables) {
  VksWriter w;
  w.Open("TABLEINFO").Set("numtables", std::to_string(tables.size())).Close();
  for (size_t t = 0; t < tables.size(); ++t) {
    w.Open("TABLE" + std::to_string(t + 1)).Set("numlines", std::to_string(tables[t].size()));
    for (size_t i = 0; i < tables[t].size(); ++i) {
      std::string value = std::to_string(tables[t][i].size());
      for (const auto& [a, b] : tables[t][i]) value += ", " + std::to_string(a) + ", " + std::to_string(b);
      w.Set("line" + std::to_string(i + 1), value);
    }
    w.Close();
  }
  return w.Text();
}

LosTableDesc Fixture_LosRays(int reach, int lines) {
  LosTableDesc table;
  if (reach <= 0 || lines <= 0) return table;
  for (int i = 0; i < lines; ++i) {
    // Targets walk the edge of the quarter square from (reach, 0) toward (0, reach).
    const int p = i * 2 * reach / lines;
    // With reach 4 and 4 lines, p is 0, 2, 4, 6 and the targets are (4, 0), (4, 2), (4, 4), (2,
    // 4).
    const int tx = p <= reach ? reach : 2 * reach - p, tz = p <= reach ? p : reach;
    const int steps = std::max(tx, tz);
    LosLineDesc line;
    for (int s = 1; s <= steps; ++s) {
      // Adding steps before dividing by 2 * steps rounds to the nearest square. Toward (4, 2) the
      // steps give (1, 1), (2, 1), (3, 2), and (4, 2) is dropped because 16 + 4 exceeds 16.
      const int a = (2 * s * tx + steps) / (2 * steps), b = (2 * s * tz + steps) / (2 * steps);
      if (a * a + b * b > reach * reach) break;
      if (line.empty() || line.back() != std::pair{a, b}) line.push_back({a, b});
    }
    table.push_back(line);
  }
  return table;
}

AnmFrameDesc Fixture_SightDisc(int radius) {
  const int side = 2 * radius + 1;
  AnmFrameDesc f = MakeFrameDesc(uint16_t(side), uint16_t(side), 0, [&](int x, int y) {
    return (x - radius) * (x - radius) + (y - radius) * (y - radius) <= radius * radius ? 1 : 0;
  });
  f.originX = f.originY = int16_t(radius);
  return f;
}
