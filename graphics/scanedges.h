// The scan conversion shared by the polygon fills of surfaces and of frames: the set-up that
// finds the rows a polygon covers inside a bounding rectangle, the two edge walks that fill a
// table of row spans, and the clip of one span with the per-pixel steps of its values.
//
// Rows run [top, bottom) and spans [start, end): the bottom row and the end column of the
// bounds are never drawn. This is kept on purpose although rectangles are inclusive: an edge
// shared by two adjoining polygons is then drawn by one of them only.
//
// Everything is formed in 64 bits: a 16.16 position of a 32-bit coordinate, and its slope,
// need 48 bits. Vertices must run clockwise on the screen; the other winding leaves every
// span empty.
#pragma once
#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

// N values (depth, shade, texture u and v) carried along the edges in 16.16.
template <int N>
struct ScanValues {
  int64_t v[N > 0 ? N : 1];
};

// Division truncating toward zero of the values stepped along an edge or a span by its length.
// Most values are constant along it or fit 32 bits, which divide much faster than 64.
inline int64_t Scan_Divide(int64_t a, int64_t n) {
  if (a == 0) return 0;
  if (a >= INT32_MIN && a <= INT32_MAX && n <= INT32_MAX) return int32_t(a) / int32_t(n);
  return a / n;
}

// A vertex as the walker reads it: integer position and values.
template <int N>
struct ScanVertex {
  int64_t x, y;
  ScanValues<N> values;
};

// One end of a row's span: the column (x >> 16 of the edge) and the 16.16 values.
template <int N>
struct ScanEnd {
  int64_t x;
  ScanValues<N> values;
};

template <int N>
struct ScanRow {
  ScanEnd<N> start, end;
};

struct ScanBounds {
  int32_t left, top, right, bottom;  // inclusive
};

// The rows of a polygon inside its bounds: top .. bottom - 1, and the vertices that start the walks.
struct ScanRows {
  int32_t top, bottom;
  int topIndex, bottomIndex;
};

// Top vertex: the first with the smallest y; bottom vertex: the first with the largest y. False
// when the extent lies wholly outside the bounds or no row is left once it is clamped to them.
template <int N, class Get>
bool Scan_Rows(int count, Get get, const ScanBounds& b, ScanRows* out) {
  if (count < 1) return false;
  const ScanVertex<N> first = get(0);
  int64_t minX = first.x, maxX = first.x, minY = first.y, maxY = first.y;
  int top = 0, bottom = 0;
  for (int i = 1; i < count; ++i) {
    const ScanVertex<N> p = get(i);
    if (p.y < minY) minY = p.y, top = i;
    if (p.y > maxY) maxY = p.y, bottom = i;
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
  }
  if (maxX < b.left || minX > b.right || maxY < b.top || minY > b.bottom) return false;
  out->top = int32_t(std::max<int64_t>(minY, b.top));
  out->bottom = int32_t(std::min<int64_t>(maxY, b.bottom));
  out->topIndex = top;
  out->bottomIndex = bottom;
  return out->top < out->bottom;
}

// A table of rows for one call, every row empty (its end not after its start). It grows with
// the tallest polygon drawn so far and is reused, so drawing does not allocate once warm.
template <int N>
ScanRow<N>* Scan_Table(int32_t rows) {
  static thread_local std::vector<ScanRow<N>> table;
  if (table.size() < size_t(rows)) table.resize(size_t(rows));
  for (int32_t i = 0; i < rows; ++i) table[i].start.x = table[i].end.x = 0;
  return table.data();
}

// Walks from the top vertex to the bottom vertex, backwards (step -1) for the span starts or
// forwards (step +1) for the span ends, and stores end(row index from rows.top) for every row
// an edge going down covers. An edge starting above the top row is advanced to it.
template <int N, class Get>
void Scan_WalkEdges(int count, Get get, const ScanRows& rows, int step, ScanRow<N>* table, ScanEnd<N> ScanRow<N>::*side) {
  for (int i = rows.topIndex; i != rows.bottomIndex;) {
    const int j = (i + step + count) % count;
    const ScanVertex<N> upper = get(i), lower = get(j);
    i = j;
    if (lower.y <= upper.y || lower.y <= rows.top) continue;
    const int64_t dy = lower.y - upper.y;
    ScanEnd<N> at{}, slope{};
    at.x = upper.x * 65536 + 0xFFFF;
    slope.x = Scan_Divide((lower.x - upper.x) * 65536, dy);
    for (int k = 0; k < N; ++k) {
      at.values.v[k] = upper.values.v[k] * 65536;
      slope.values.v[k] = Scan_Divide(lower.values.v[k] * 65536 - at.values.v[k], dy);
    }
    int64_t y = upper.y;
    if (y < rows.top) {
      // Fewer than dy rows are skipped, so each product stays within the edge's own range.
      const int64_t skip = rows.top - y;
      at.x += slope.x * skip;
      for (int k = 0; k < N; ++k) at.values.v[k] += slope.values.v[k] * skip;
      y = rows.top;
    }
    const int64_t end = std::min<int64_t>(lower.y, rows.bottom);
    for (; y < end; ++y) {
      ScanEnd<N>& e = table[y - rows.top].*side;
      e.x = at.x >> 16;
      e.values = at.values;
      at.x += slope.x;
      for (int k = 0; k < N; ++k) at.values.v[k] += slope.values.v[k];
    }
  }
}

// Fills the table of a polygon: starts from the backward walk, ends from the forward walk.
template <int N, class Get>
void Scan_Edges(int count, Get get, const ScanRows& rows, ScanRow<N>* table) {
  Scan_WalkEdges<N>(count, get, rows, -1, table, &ScanRow<N>::start);
  Scan_WalkEdges<N>(count, get, rows, +1, table, &ScanRow<N>::end);
}

// The visible part of a row's span: count pixels from column x, the values at x and their
// steps per pixel.
template <int N>
struct ScanSpan {
  int32_t x, count;
  ScanValues<N> values, step;
};

// A span is drawn only when its end lies after its start. Each step is (end value - start
// value) / (end - start); a start left of `left` moves there with its values advanced; the
// end is limited to `right`, so the pixels run x .. min(end, right) - 1.
template <int N>
bool Scan_ClipSpan(const ScanRow<N>& row, int32_t left, int32_t right, ScanSpan<N>* out) {
  const int64_t n = row.end.x - row.start.x;
  if (n <= 0) return false;
  const int64_t from = std::max<int64_t>(row.start.x, left), to = std::min<int64_t>(row.end.x, right);
  if (to <= from) return false;
  out->x = int32_t(from);
  out->count = int32_t(to - from);
  const int64_t skip = from - row.start.x;  // below n: the products stay within the span's range
  for (int k = 0; k < N; ++k) {
    out->step.v[k] = Scan_Divide(row.end.values.v[k] - row.start.values.v[k], n);
    out->values.v[k] = row.start.values.v[k] + out->step.v[k] * skip;
  }
  return true;
}

// Draws every row with a span: draw(y, span). Spans with values are all clipped first, so that
// the divisions of successive rows overlap rather than each waiting on the pixels drawn before it.
template <int N, class Draw>
void Scan_DrawRows(const ScanRows& rows, const ScanRow<N>* table, int32_t left, int32_t right, Draw draw) {
  const int32_t count = rows.bottom - rows.top;
  if constexpr (N == 0) {
    ScanSpan<0> span;
    for (int32_t i = 0; i < count; ++i)
      if (Scan_ClipSpan(table[i], left, right, &span)) draw(rows.top + i, span);
  } else {
    static thread_local std::vector<ScanSpan<N>> spans;
    if (spans.size() < size_t(count)) spans.resize(size_t(count));
    for (int32_t i = 0; i < count; ++i)
      if (!Scan_ClipSpan(table[i], left, right, &spans[i])) spans[i].count = 0;
    for (int32_t i = 0; i < count; ++i)
      if (spans[i].count > 0) draw(rows.top + i, spans[i]);
  }
}
