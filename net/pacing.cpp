/*
 * Gathers outgoing game messages into frames sent at a set interval, and hands incoming frames
 * back one message per call, spread over game ticks. Going out, a message is copied into a queue's
 * buffer and stays pending until SendQueue_SendFrame joins the pending messages by sender and
 * passes them to the condenser. Coming in, ReceivePacer_Receive reads a packet, puts it in order,
 * splits it and releases what is due. NetPace_Start must make the queues first; until then both
 * directions go straight to the wrapper. Rate, queues and receive state live in two static pacers.
 */
#include "net/pacing.h"

#include <algorithm>
#include <cstring>

#include "foundation/bytes.h"
#include "foundation/gamestate.h"
#include "foundation/timers.h"
#include "net/condenser.h"
#include "net/deroruv.h"
#include "net/messages.h"
#include "net/online.h"
#include "platform/threads.h"

int32_t g_sendPacing = 1;

namespace {

constexpr uint32_t kMaxPending = 1065;
constexpr int kGrowBuffers = 16;
constexpr int kGrowRecords = 800;
// A queue holding more buffers than this takes its next buffer even when that one is still pending
// or within its retain time. A player queue grows from 2 to 18 to 34 buffers and then stops
// growing.
constexpr int kBuffersReusedAnyway = 33;
constexpr int kRecordsBeforeForcedReuse = 1700;
constexpr int kPlayerQueueBuffers = 2;
constexpr int kPlayerQueueRecords = 100;
constexpr uint8_t kUnitStateType = 0x2c;
// Serves two rules that must agree: QueueFrame spreads a frame over at most this many ticks, and
// Due takes an entry further ahead than this as stale.
constexpr int32_t kReleaseWindow = 30;

// Without a game state the tick is 0, which Due reads as a stopped clock that holds nothing back.
int32_t GameTick() { return g_gameState ? g_gameState->clock.gameTime : 0; }

bool DpidBelongsToPlayer(int32_t dpid) {
  if (!g_gameState) return false;
  for (int i = 0; i < kPlayerSlots; ++i)
    if (g_gameState->players[i].inUse && g_gameState->players[i].dpid == dpid) return true;
  return false;
}

// --- Pools -------------------------------------------------------------------------------------

void Grow(SendQueue* q, int buffers, int records) {
  for (int i = 0; i < buffers; ++i) {
    q->buffers.push_back(std::make_unique<PacketBuffer>());
    q->buffers.back()->used = 0;
  }
  const size_t old = q->records.size();
  q->records.resize(old + size_t(records));
  // A new record belongs to no buffer and is not pending, so TakePacketRecord can hand it out at
  // once.
  for (size_t i = old; i < q->records.size(); ++i) q->records[i] = {0, 0, 0, -1, -1, 0, -1, -1};
}

// Takes a record off the pending list and the ring.
void Unlink(SendQueue* q, int32_t r) {
  PacketRecord& rec = q->records[size_t(r)];
  // Only a pending record is linked in the list and the ring; for a sent or free one the links are
  // already -1 and only the state is reset.
  if (rec.state == 0) {
    (rec.prev >= 0 ? q->records[size_t(rec.prev)].next : q->firstPending) = rec.next;
    (rec.next >= 0 ? q->records[size_t(rec.next)].prev : q->lastPending) = rec.prev;
    // Closes the gap in the ring in place, keeping the send order: entries 5, 7, 9 without 7
    // become 5, 9. The write position never overtakes the read position, so no entry is lost.
    int32_t kept = 0;
    for (int32_t i = 0; i < q->ringCount; ++i) {
      const int32_t e = q->ring[(q->ringRead + i) % kPendingRing];
      if (e != r) q->ring[(q->ringRead + kept++) % kPendingRing] = e;
    }
    // The bytes are taken off only when the record was really found in the ring.
    q->pendingBytes -= kept < q->ringCount ? rec.length : 0;
    q->ringCount = kept;
    q->ringWrite = (q->ringRead + kept) % kPendingRing;
  }
  rec.prev = rec.next = -1;
  rec.state = -1;
}

// Frees every record of a buffer and empties it.
void ClearBuffer(SendQueue* q, int32_t b) {
  PacketBuffer& buf = *q->buffers[size_t(b)];
  // Unlink leaves buf.records alone, so the loop may run over it; the list is cleared afterwards.
  for (int32_t r : buf.records) {
    Unlink(q, r);
    q->records[size_t(r)].buffer = -1;
  }
  buf.records.clear();
  buf.used = 0;
}

// A buffer may be reused once none of its messages is pending and each was sent at least
// retainTime ago. The unsigned difference stays right when the tick counter wraps. An empty buffer
// passes at once.
bool Reusable(const SendQueue* q, const PacketBuffer& buf, uint32_t now) {
  for (int32_t r : buf.records) {
    const PacketRecord& rec = q->records[size_t(r)];
    if (rec.state == 0 || now - rec.timeSent < q->retainTime) return false;
  }
  return true;
}

// Goes round the buffers and returns the next one emptied, making it the current buffer. When the
// next is still needed and the pool may grow, new buffers are added at the end and the round jumps
// to them.
int32_t TakeBuffer(SendQueue* q) {
  const uint32_t now = Env_GetTicks();
  for (;;) {
    if (q->buffers.empty()) Grow(q, kGrowBuffers, kGrowRecords);
    const int32_t b = int32_t((q->currentBuffer + 1) % int32_t(q->buffers.size()));
    if (Reusable(q, *q->buffers[size_t(b)], now) || q->buffers.size() > size_t(kBuffersReusedAnyway)) {
      ClearBuffer(q, b);
      q->currentBuffer = b;
      return b;
    }
    // The new buffers come next in the round.
    const int32_t first = int32_t(q->buffers.size());
    Grow(q, kGrowBuffers, kGrowRecords);
    // One before the first new buffer, because the loop adds 1 again; that buffer is empty and so
    // passes Reusable.
    q->currentBuffer = first - 1;
  }
}

// Goes round the records as TakeBuffer does the buffers. A record is only as free as the buffer
// its message lies in, since the other messages there share its fate. A player queue grows from
// 100 to 900 to 1700 records, after which the next record is taken regardless.
int32_t TakePacketRecord(SendQueue* q) {
  const uint32_t now = Env_GetTicks();
  for (;;) {
    if (q->records.empty()) Grow(q, 0, kGrowRecords);
    const int32_t r = int32_t((q->recordIndex + 1) % int32_t(q->records.size()));
    PacketRecord& rec = q->records[size_t(r)];
    const bool free = rec.buffer < 0 || Reusable(q, *q->buffers[size_t(rec.buffer)], now);
    if (!free && q->records.size() < size_t(kRecordsBeforeForcedReuse)) {
      const int32_t first = int32_t(q->records.size());
      Grow(q, 0, kGrowRecords);
      q->recordIndex = first - 1;
      // Grow may have moved the records, so rec is stale and must be fetched again.
      continue;
    }
    // Frees the whole buffer and not just this record, so that no buffer lists a record that has
    // been handed out again.
    if (rec.buffer >= 0) ClearBuffer(q, rec.buffer);
    q->recordIndex = r;
    return r;
  }
}

// Does not check for room: the caller must keep ringCount below kPendingRing, as
// SendQueue_AddMessage does by sending first.
void PushRing(SendQueue* q, int32_t r) {
  q->ring[q->ringWrite] = r;
  q->ringWrite = (q->ringWrite + 1) % kPendingRing;
  ++q->ringCount;
}

// Must not be called on an empty ring; SendQueue_SendFrame bounds its loop by ringCount.
int32_t PopRing(SendQueue* q) {
  const int32_t r = q->ring[q->ringRead];
  q->ringRead = (q->ringRead + 1) % kPendingRing;
  --q->ringCount;
  return r;
}

// Copies the message into the buffer; false when it does not fit.
bool Place(SendQueue* q, int32_t b, int32_t r, const uint8_t* bytes, int length) {
  PacketBuffer& buf = *q->buffers[size_t(b)];
  if (buf.used + uint32_t(length) > kPacketBufferData) return false;
  std::memcpy(buf.data + buf.used, bytes, size_t(length));
  PacketRecord& rec = q->records[size_t(r)];
  rec.offset = int32_t(buf.used);
  rec.length = length;
  rec.buffer = b;
  buf.used += uint32_t(length);
  buf.records.push_back(r);
  return true;
}

// Has to follow a change of the default pacing, because each queue keeps its own interval in
// ticks.
void RecomputeTicks(SendPacer* p) {
  for (SendQueue& q : p->queues) q.ticksBetweenSends = NetPace_TicksForMs(p->m_defaultSendPacingMs);
}

// The clamp also rules out a division by zero. Rate 10 gives 100 ms; the limits give 500 ms for 2
// and 33 ms for 30.
void SetRate(SendPacer* p, int rate) { p->m_defaultSendPacingMs = 1000 / std::clamp(rate, 2, 30); }

NetContext* Context() { return &g_gameState->netContext; }

// --- Receiving ---------------------------------------------------------------------------------

PlayerFrameInfo* FindInfo(ReceivePacer* p, int32_t dpid) {
  // An existing entry is looked for before a free one is taken, or a sender could end up with two.
  for (PlayerFrameInfo& info : p->players)
    if (info.dpid == dpid) return &info;
  for (PlayerFrameInfo& info : p->players)
    if (info.dpid == -1 || !DpidBelongsToPlayer(info.dpid)) {
      // Takes over an unused entry or that of a player who has left, dropping the old saved frame
      // and queued messages with it. When every entry belongs to a present player the result is
      // null.
      info = PlayerFrameInfo{};
      info.dpid = dpid;
      return &info;
    }
  return nullptr;
}

// The signed difference keeps the test right across a wrap. At tick 100 an entry for 105 waits,
// one for 100 or earlier is due, and one for 140 is due too: QueueFrame sets ticks at most 30
// ahead, so the clock must have changed since.
bool Due(const ReleaseEntry& e, int32_t now) {
  const int32_t ahead = int32_t(uint32_t(e.tick) - uint32_t(now));
  return now == 0 || ahead < 1 || ahead > kReleaseWindow;
}

// Hands out the first due message of the info (or of every info in use when info is null).
int32_t Release(ReceivePacer* p, PlayerFrameInfo* only, NetContext* context, uint8_t* buffer, uint32_t* size) {
  const int32_t now = GameTick();
  for (PlayerFrameInfo& info : p->players) {
    // Entries are filled from the front and never go back to unused singly, so the first unused
    // one ends the search.
    if (info.dpid == -1) break;
    // Only the front entry is tested, so a sender's messages keep their order.
    if ((only && &info != only) || info.release.empty() || !Due(info.release.front(), now)) continue;
    const ReleaseEntry e = info.release.front();
    if (*size < e.length) {
      *size = e.length;
      // The message stays queued, so the caller can come back with a buffer of the size reported.
      return kDpErrBufferTooSmall;
    }
    std::memcpy(buffer, info.copy.data() + e.offset, e.length);
    *size = e.length;
    context->senderDpid = info.dpid;
    context->receiverDpid = info.receiver;
    info.release.pop_front();
    return kDpOk;
  }
  return kDpErrNoMessages;
}

// Queues the messages of a frame for release; false when earlier messages were still queued
// (they are released at once and the frame waits for the next call).
bool QueueFrame(PlayerFrameInfo* info, const HeldFrame& f) {
  const int32_t now = GameTick();
  if (!info->release.empty()) {
    // Makes the old messages due now. They must go out before the frame is taken, because their
    // offsets point into info->copy, which it replaces.
    for (ReleaseEntry& e : info->release) e.tick = now;
    ++info->stalls;
    return false;
  }
  info->copy = f.bytes;
  info->receiver = f.receiver;
  std::vector<ReleaseEntry> messages;
  // The first 4 bytes are the frame number.
  for (uint32_t at = 4; at < info->copy.size();) {
    const uint32_t n = NetPace_MessageLength(info->copy.data() + at, uint32_t(info->copy.size() - at));
    // Without a length the start of the next message is unknown, so the rest of the frame is
    // dropped.
    if (n == 0) break;
    messages.push_back({now, at, n});
    at += n;
  }
  // Too many: the oldest unit-state messages give way.
  for (size_t drop = messages.size() > size_t(kReleaseQueue) ? messages.size() - kReleaseQueue : 0, i = 0;
       drop > 0 && i < messages.size();) {
    if (info->copy[messages[i].offset] == kUnitStateType) {
      messages.erase(messages.begin() + long(i));
      --drop;
    } else {
      ++i;
    }
  }
  const int32_t count = int32_t(messages.size());
  // The time since this sender's previous frame, 1 to 30 ticks, is taken as the time until its
  // next one.
  const int32_t d = std::clamp(int32_t(uint32_t(now) - uint32_t(info->previousTick)), 1, kReleaseWindow);
  // Works in sixteenths of a message per tick. Ten messages over 4 ticks give a step of 40, so the
  // ticks get 3, 2, 3 and 2 messages. With no more messages than ticks the step is 16, one message
  // a tick.
  const int32_t step = d < count ? count * 16 / d : 16;
  int32_t tick = now, sum = step;
  for (int32_t k = 0; k < count && info->release.size() < size_t(kReleaseQueue); ++k) {
    ReleaseEntry e = messages[size_t(k)];
    // A frame that is not spread has a later one waiting behind it, so all its messages are due at
    // once.
    e.tick = f.spread ? tick : now;
    info->release.push_back(e);
    if (16 * (k + 1) >= sum) ++tick, sum += step;
  }
  info->previousTick = now;
  return true;
}

// Decides the order in which a new sequenced frame and the sender's saved frame are queued.
void Sequence(ReceivePacer* p, PlayerFrameInfo* info, HeldFrame frame) {
  // Numbers count downwards, so a lower number is a later frame. ReceivePacer_Receive calls this
  // only with nothing held, which means lastFrame already covers the frames taken before.
  const int32_t number = Bytes_GetS32(frame.bytes.data());
  const int32_t last = info->lastFrame;
  // The subtraction is done unsigned because the lowest value wraps to the highest; a result of -1
  // or more then shows that the count restarts at -2.
  const int32_t before = int32_t(uint32_t(last) - 1);  // after the lowest value: -2
  const int32_t expected = last == -1 ? number : (before >= -1 ? -2 : before);
  // After -5 the next is -6; -8 leaves a gap and is saved until one more frame comes. Any number
  // is accepted as a sender's first.
  const bool gap = last != -1 && number < expected;
  if (info->saved.empty()) {
    if (gap) {
      info->saved = std::move(frame.bytes);
      info->savedReceiver = frame.receiver;
      return;
    }
    p->held.push_back(std::move(frame));
    return;
  }
  // One frame is the longest wait: whatever arrives next, both are now held, even if the gap is
  // still open.
  HeldFrame saved = {std::move(info->saved), frame.sender, info->savedReceiver, false, false};
  info->saved.clear();
  const int32_t savedNumber = Bytes_GetS32(saved.bytes.data());
  // The earlier of the two goes first, so that messages keep their order.
  frame.spread = false;
  // With -8 saved and -7 arriving, -7 goes first.
  if (savedNumber > number) {
    p->held.push_back(std::move(saved));
    p->held.push_back(std::move(frame));
  } else {
    p->held.push_back(std::move(frame));
    p->held.push_back(std::move(saved));
  }
  // Only the second is spread over the coming ticks; the first is released at once to make room
  // for it.
  p->held.back().spread = true;
}

// Queues the first held frame when its sender's release queue allows.
void ProcessHeld(ReceivePacer* p, PlayerFrameInfo** info) {
  HeldFrame& f = p->held.front();
  *info = FindInfo(p, f.sender);
  // No entry is free for this sender, so its frame is dropped rather than blocking the others.
  if (!*info) {
    p->held.pop_front();
    return;
  }
  // The frame stays in front for a later call; info is set, so the caller can release the older
  // messages now.
  if (!QueueFrame(*info, f)) return;
  const int32_t number = Bytes_GetS32(f.bytes.data());
  // Unsequenced frames leave the count alone.
  if (number != -1) (*info)->lastFrame = number;
  p->held.pop_front();
}

}  // namespace

// --- Sending -----------------------------------------------------------------------------------

uint32_t NetPace_TicksForMs(int32_t ms) { return (uint32_t(ms) * 30 + 999) / 1000; }
uint32_t NetPace_RetainTicks(int32_t ms) { return NetPace_TicksForMs(std::clamp(ms, 4000, 60000)); }

SendPacer& NetPace_Sender() {
  static SendPacer pacer;
  return pacer;
}
ReceivePacer& NetPace_Receiver() {
  static ReceivePacer pacer;
  return pacer;
}

// Drops whatever the queue still held. Both round indexes start at -1 so that entry 0 is handed
// out first, and frame numbers start at -2 because -1 marks an unsequenced frame. At least one
// buffer is made, which is also what Started looks for.
void SendQueue_Init(SendQueue* q, int32_t dpid, int buffers, int packets, int32_t pacingMs) {
  q->buffers.clear();
  q->records.clear();
  Grow(q, std::max(buffers, 1), std::max(packets, 1));
  q->currentBuffer = -1;
  q->ticksBetweenSends = NetPace_TicksForMs(pacingMs);
  q->frameNumber = -2;
  q->dpid = dpid;
  q->retainTime = NetPace_RetainTicks(kDefaultRetainMs);
  q->recordIndex = -1;
  q->pendingBytes = 0;
  q->nextSendTime = 0;
  q->firstPending = q->lastPending = -1;
  q->ringCount = q->ringRead = q->ringWrite = 0;
}

// Copies the message, so the caller's bytes are free again on return. A queue that already has
// 1066 bytes or a full ring is sent first. The test comes before the new message is added, so up
// to 1065 + 1066 = 2131 bytes can wait.
int SendQueue_AddMessage(SendQueue* q, SendPacer* pacer, NetContext* context, NetCondenser* condenser, int32_t from,
                         const uint8_t* bytes, int length) {
  if (length <= 0 || uint32_t(length) > kPacketBufferData) return 0;
  if (q->pendingBytes > int32_t(kMaxPending) || q->ringCount >= kPendingRing) {
    SendQueue_SendFrame(q, pacer, context, condenser, 1);
    if (q->ringCount > 0) return 0;
  }
  int32_t b = q->currentBuffer >= 0 ? q->currentBuffer : TakeBuffer(q);
  int32_t r = TakePacketRecord(q);
  if (!Place(q, b, r, bytes, length)) {
    // The record was not used, so the index steps back for it to be handed out again; the pool
    // size is added to keep the remainder from going negative.
    q->recordIndex = (q->recordIndex + int32_t(q->records.size()) - 1) % int32_t(q->records.size());
    b = TakeBuffer(q);
    r = TakePacketRecord(q);
    if (!Place(q, b, r, bytes, length)) {
      Unlink(q, r);
      return 0;
    }
  }
  PacketRecord& rec = q->records[size_t(r)];
  rec.sender = from;
  rec.prev = q->lastPending;
  rec.next = -1;
  (q->lastPending >= 0 ? q->records[size_t(q->lastPending)].next : q->firstPending) = r;
  q->lastPending = r;
  PushRing(q, r);
  // State 0 protects the buffer from reuse until the message is sent.
  rec.state = 0;
  q->pendingBytes += length;
  return 1;
}

// Sends all that waits once the interval is over, or at once with force. Each sender gets a frame
// of its own: messages from A, B, A, C leave as three frames, A A, B and C. Returns 1 as well when
// nothing is due.
int SendQueue_SendFrame(SendQueue* q, SendPacer* pacer, NetContext* context, NetCondenser* condenser, int force) {
  const uint32_t now = Env_GetTicks();
  // The signed difference lets the comparison survive a wrap of the tick counter.
  if (!force && int32_t(now - q->nextSendTime) < 0) return 1;
  q->nextSendTime = now + q->ticksBetweenSends;
  while (q->ringCount > 0) {
    const int32_t sender = q->records[size_t(q->ring[q->ringRead])].sender;
    // Leaves room for the frame number, written once the messages are in.
    pacer->assembly.assign(4, 0);
    bool taken = false;
    // One full turn of the ring. Other senders' messages go back to the end, which keeps their
    // order among themselves.
    for (int32_t n = q->ringCount; n > 0; --n) {
      const int32_t r = PopRing(q);
      PacketRecord& rec = q->records[size_t(r)];
      if (rec.sender != sender) {
        PushRing(q, r);
        continue;
      }
      (rec.prev >= 0 ? q->records[size_t(rec.prev)].next : q->firstPending) = rec.next;
      (rec.next >= 0 ? q->records[size_t(rec.next)].prev : q->lastPending) = rec.prev;
      rec.prev = rec.next = -1;
      // The frame number is never 0, so it also marks the record as no longer pending.
      rec.state = q->frameNumber;
      rec.timeSent = now;
      const uint8_t* data = q->buffers[size_t(rec.buffer)]->data + rec.offset;
      pacer->assembly.insert(pacer->assembly.end(), data, data + rec.length);
      taken = true;
    }
    q->pendingBytes = 0;
    if (taken) {
      Bytes_PutU32(pacer->assembly.data(), uint32_t(q->dpid == 0 ? q->frameNumber : -1));
      NetCondenser_Gather(condenser, pacer->assembly.data(), int32_t(pacer->assembly.size()), q->dpid);
      NetCondenser_Send(condenser, context, sender);
    }
    // Every queue counts; after the lowest value the numbers start again at -2.
    q->frameNumber = int32_t(uint32_t(q->frameNumber) - 1);
    if (q->frameNumber >= -1) q->frameNumber = -2;
  }
  pacer->assembly.assign(4, 0);
  return 1;
}

int NetPace_Start(int buffers, int packets) {
  SendPacer& p = NetPace_Sender();
  const int rate = Online_GetConfig().packetsPerSecond;
  if (rate < 0) g_sendPacing = 0;
  if (rate > 0) {
    SetRate(&p, rate);
    RecomputeTicks(&p);
  }
  // Without pacing no queues are made, and Started then sends messages unframed.
  if (!g_sendPacing) return 1;
  ReceivePacer& r = NetPace_Receiver();
  r.frame.assign(kPacketBufferData, 0);
  r.held.clear();
  for (PlayerFrameInfo& info : r.players) info = PlayerFrameInfo{};
  SendQueue_Init(&p.queues[0], 0, buffers, packets, p.m_defaultSendPacingMs);
  for (int i = 1; i <= kPlayerQueues; ++i)
    SendQueue_Init(&p.queues[i], -1, kPlayerQueueBuffers, kPlayerQueueRecords, p.m_defaultSendPacingMs);
  p.assembly.assign(4, 0);
  Sys_SetThreadPriority(SYS_PRIORITY_LOWEST);
  return 1;
}

// Existing queues take the new interval from their next frame on; a send time already set stays.
void Net_SetSendPacing(int rate) {
  SendPacer& p = NetPace_Sender();
  if (rate < 0) {
    g_sendPacing = 0;
  } else if (rate == 0) {
    p.m_defaultSendPacingMs = kDefaultPacingMs;
  } else {
    SetRate(&p, rate);
  }
  RecomputeTicks(&p);
}

namespace {

// Queues exist once a connection started pacing; before that (a game whose machines share one
// process) messages go straight to the wrapper, unframed.
bool Started(const SendPacer& p) { return !p.queues[0].buffers.empty(); }

int SendUnpaced(int32_t from, int32_t to, const uint8_t* bytes, int length) {
  return DERORUV_sendpacket(Context(), from, to, bytes, length) == kDpOk ? 1 : 0;
}

}  // namespace

int NetPace_QueueBroadcast(int32_t from, const uint8_t* bytes, int length) {
  SendPacer& p = NetPace_Sender();
  if (!Started(p)) return SendUnpaced(from, 0, bytes, length);
  if (p.queues[0].dpid != 0) return 0;
  return SendQueue_AddMessage(&p.queues[0], &p, Context(), &NetCondenser_Sending(), from, bytes, length);
}

// Looks for the player's own queue, then an unused one, then that of a player who has left. A
// queue taken over is made anew, so messages still waiting for the old player are dropped. DPIDs 0
// and -1 are refused because in a queue they mean broadcast and unused.
int NetPace_QueueToPlayer(int32_t from, int32_t to, const uint8_t* bytes, int length) {
  SendPacer& p = NetPace_Sender();
  if (to == 0 || to == -1) return 0;
  if (!Started(p)) return SendUnpaced(from, to, bytes, length);
  SendQueue* q = nullptr;
  for (int i = 1; i <= kPlayerQueues && !q; ++i)
    if (p.queues[i].dpid == to) q = &p.queues[i];
  for (int pass = 0; pass < 2 && !q; ++pass)
    for (int i = 1; i <= kPlayerQueues && !q; ++i) {
      const int32_t d = p.queues[i].dpid;
      if (pass == 0 ? d == -1 : !DpidBelongsToPlayer(d)) {
        q = &p.queues[i];
        SendQueue_Init(q, to, kPlayerQueueBuffers, kPlayerQueueRecords, p.m_defaultSendPacingMs);
      }
    }
  if (!q) return 0;
  return SendQueue_AddMessage(q, &p, Context(), &NetCondenser_Sending(), from, bytes, length);
}

int NetPace_PumpQueues(int force) {
  if (!g_sendPacing) return 0;
  SendPacer& p = NetPace_Sender();
  for (SendQueue& q : p.queues)
    if (q.dpid != -1 && !q.buffers.empty() && !SendQueue_SendFrame(&q, &p, Context(), &NetCondenser_Sending(), force))
      return 0;
  return 1;
}

void NetPace_ReportStatistics() {}

int32_t NetPace_Receive(NetContext* context, uint8_t* buffer, uint32_t* size) {
  // Tests the sending side so that both directions change to frames together; an unframed message
  // has no number in front.
  if (!Started(NetPace_Sender())) return DERORUV_receivepacket(context, buffer, size);
  return ReceivePacer_Receive(&NetPace_Receiver(), &NetCondenser_Receiving(), context, buffer, size);
}

uint32_t NetPace_MessageLength(const uint8_t* bytes, uint32_t left) {
  if (left == 0) return 0;
  const uint8_t type = bytes[0];
  if (type < 0x02 || type > kUnitStateType) return 0;
  uint32_t n = Net_MessageLength(type);
  if (type == kUnitStateType) {
    // The 16 bits after the type byte, as the bit reader takes them.
    n = left >= 3 ? Bytes_GetU16(bytes + 1) : 0;
    if (n < 3) return 0;
  }
  return n <= left ? n : 0;
}

// Due messages go out before anything new is read, and the network is read only when no frame is
// held. A new frame is then queued and its first message returned in the same call.
int32_t ReceivePacer_Receive(ReceivePacer* p, NetCondenser* condenser, NetContext* context, uint8_t* buffer,
                             uint32_t* size) {
  int32_t r = Release(p, nullptr, context, buffer, size);
  if (r != kDpErrNoMessages) return r;
  if (p->held.empty()) {
    if (p->frame.size() < kPacketBufferData) p->frame.resize(kPacketBufferData);
    uint32_t got = uint32_t(p->frame.size());
    r = NetCondenser_Receive(condenser, context, p->frame.data(), &got);
    // got now holds the size needed; the larger frame buffer is kept for later calls.
    if (r == kDpErrBufferTooSmall && got <= kMaxFrameBytes) {
      p->frame.resize(got);
      r = NetCondenser_Receive(condenser, context, p->frame.data(), &got);
    }
    // The caller would take a too-small error for its own buffer, so an oversized packet counts as
    // no message.
    if (r != kDpOk) return r == kDpErrBufferTooSmall ? kDpErrNoMessages : r;
    HeldFrame f = {std::vector<uint8_t>(p->frame.begin(), p->frame.begin() + got), context->senderDpid,
                   context->receiverDpid, true, context->senderDpid == 0};
    if (f.system) {
      p->held.push_back(std::move(f));
    } else {
      // A frame number alone carries no message.
      if (got <= 4) return kDpErrGeneric;
      PlayerFrameInfo* info = FindInfo(p, f.sender);
      if (!info) return kDpErrNoMessages;
      if (Bytes_GetS32(f.bytes.data()) == -1) {
        p->held.push_back(std::move(f));
      } else {
        Sequence(p, info, std::move(f));
      }
    }
  }
  // Sequence may have saved the frame because of a gap.
  if (p->held.empty()) return kDpErrNoMessages;
  if (p->held.front().system) {
    // A system message is handed on whole.
    HeldFrame& f = p->held.front();
    if (*size < f.bytes.size()) {
      *size = uint32_t(f.bytes.size());
      return kDpErrBufferTooSmall;
    }
    std::memcpy(buffer, f.bytes.data(), f.bytes.size());
    *size = uint32_t(f.bytes.size());
    context->senderDpid = 0;
    context->receiverDpid = f.receiver;
    p->held.pop_front();
    return kDpOk;
  }
  PlayerFrameInfo* info = nullptr;
  ProcessHeld(p, &info);
  return info ? Release(p, info, context, buffer, size) : kDpErrNoMessages;
}
