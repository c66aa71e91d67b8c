// Send pacing: game messages wait in a send queue per destination (one for everybody, ten for
// single players) and each queue sends at most one frame every few timer units, a frame
// holding the waiting messages of one sender. A frame is
//   [0..3] s32 frame number: -1 unsequenced (a player queue's), -2, -3, ... the broadcast
//   queue's frames in order (after the lowest value it starts again at -2);
//   then whole game messages back to back, each as long as the catalogue says (type 0x2c: its
//   16-bit length field).
// Frames go through the packet condenser. The receive side orders sequenced frames and
// releases their messages spread over the game ticks until the sender's next frame.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

struct NetContext;
struct NetCondenser;

constexpr uint32_t kPacketBufferData = 1066;
constexpr int kPendingRing = 1024;
constexpr int kPlayerQueues = 10;
constexpr int kReleaseQueue = 512;
constexpr uint32_t kMaxFrameBytes = 32768;
constexpr int32_t kDefaultPacingMs = 200;
constexpr int32_t kDefaultRetainMs = 4000;

// The pacing switch: 1 (on) at start; off for the whole run once switched off.
extern int32_t g_sendPacing;

struct PacketRecord {
  int32_t sender;
  int32_t offset;
  int32_t length;
  int32_t buffer;  // index in the queue's buffers, -1 free
  int32_t state;   // -1 not pending, 0 pending, after sending the number of its frame
  uint32_t timeSent;
  int32_t prev;  // the pending list, in send order
  int32_t next;
};

struct PacketBuffer {
  std::vector<int32_t> records;  // the packet records it holds
  uint32_t used;
  uint8_t data[kPacketBufferData];
};

struct SendQueue {
  int32_t currentBuffer;
  uint32_t ticksBetweenSends;
  std::vector<std::unique_ptr<PacketBuffer>> buffers;
  int32_t frameNumber;
  int32_t dpid;  // -1 unused, 0 broadcast, else the destination
  uint32_t retainTime;
  int32_t recordIndex;  // the last record handed out
  int32_t pendingBytes;
  uint32_t nextSendTime;
  std::vector<PacketRecord> records;
  int32_t firstPending;
  int32_t lastPending;
  int32_t ringCount;
  int32_t ringRead;
  int32_t ringWrite;
  int32_t ring[kPendingRing];
};

struct SendPacer {
  int32_t m_defaultSendPacingMs = kDefaultPacingMs;
  SendQueue queues[1 + kPlayerQueues];
  std::vector<uint8_t> assembly;  // the frame being assembled: frame number, then messages
};

struct ReleaseEntry {
  int32_t tick;
  uint32_t offset;  // into the frame copy
  uint32_t length;
};

struct PlayerFrameInfo {
  int32_t dpid = -1;  // the sender; -1 unused
  int32_t lastFrame = -1;  // number of the last sequenced frame taken; -1 none
  std::vector<uint8_t> saved;  // an out-of-order frame, empty none
  int32_t savedReceiver = 0;
  int32_t previousTick = 0;
  int32_t stalls = 0;
  std::vector<uint8_t> copy;  // the frame whose messages are being released
  std::deque<ReleaseEntry> release;
  int32_t receiver = 0;
};

// A frame waiting to be queued at a later call.
struct HeldFrame {
  std::vector<uint8_t> bytes;
  int32_t sender;
  int32_t receiver;
  bool spread;
  bool system;
};

struct ReceivePacer {
  std::vector<uint8_t> frame;  // the packet being received
  std::deque<HeldFrame> held;
  PlayerFrameInfo players[kPlayerQueues];
};

// The pacers of the run.
SendPacer& NetPace_Sender();
ReceivePacer& NetPace_Receiver();

// Timer units between the frames of a queue and the time a sent buffer is kept.
uint32_t NetPace_TicksForMs(int32_t ms);
uint32_t NetPace_RetainTicks(int32_t ms);

// Applies the online configuration's packets per second; then, with pacing on, makes the
// queues anew (the broadcast queue with these pools, the player queues unused) and lowers the
// calling thread. 1, or 0 when out of memory.
int NetPace_Start(int buffers, int packets);
// "-p": below 0 switches pacing off; 0 gives 200 ms; else 1000 / clamp(rate, 2, 30) ms.
void Net_SetSendPacing(int rate);
// Appends a message to the broadcast queue, or to the queue of the player with DPID to; 1 or 0.
int NetPace_QueueBroadcast(int32_t from, const uint8_t* bytes, int length);
int NetPace_QueueToPlayer(int32_t from, int32_t to, const uint8_t* bytes, int length);
// Sends every queue's due frame (all waiting frames with force); 0 when pacing is off.
int NetPace_PumpQueues(int force);
void NetPace_ReportStatistics();
// The paced receive: as DERORUV_receivepacket.
int32_t NetPace_Receive(NetContext* context, uint8_t* buffer, uint32_t* size);

// The same on given pacers (the functions above use the run's, the game state's context and
// the run's condensers).
void SendQueue_Init(SendQueue* queue, int32_t dpid, int buffers, int packets, int32_t pacingMs);
int SendQueue_AddMessage(SendQueue* queue, SendPacer* pacer, NetContext* context, NetCondenser* condenser,
                         int32_t from, const uint8_t* bytes, int length);
int SendQueue_SendFrame(SendQueue* queue, SendPacer* pacer, NetContext* context, NetCondenser* condenser, int force);
int32_t ReceivePacer_Receive(ReceivePacer* pacer, NetCondenser* condenser, NetContext* context, uint8_t* buffer,
                             uint32_t* size);
// The length of the message at bytes (at most left bytes), 0 when its type is unknown, its
// length is none or it runs past left.
uint32_t NetPace_MessageLength(const uint8_t* bytes, uint32_t left);
