// What the test library tests/libs/fake_online.cpp ("online.so") exposes through its entry
// FakeOnline_Control for a test to steer it.
#pragma once
#include <cstdint>

struct FakeOnlineControl {
  uint32_t version;
  int loadAnswer;
  uint8_t config[336];
  char lastPath[256];
  int linkCount;  // the count the library reports
  uint8_t links[12 * 36];
  int runAnswer;
  char runMessage[400];  // left in the buffer on failure
  int fault;             // 1: the calls throw
  int32_t lastRunIdentifier;
  const char* (*lastTranslate)(const char*);
};
