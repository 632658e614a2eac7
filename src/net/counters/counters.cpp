/*
 * Numbers are handed out by a round trip: the calling side builds a request, arms a wait record,
 * sends, and runs the scheduler until a reply fills that record; the master side computes, stores
 * and answers the value. Both kinds of request come back as the same reply message, so one reply
 * handler serves both. On the master a request passes the repeat check first, then the counter
 * change and its saving, then Answer, which sends the reply or queues it behind an open
 * transaction. Function-local statics hold the waits, named counters, kept answers and held
 * replies. Link events connect the two sides after a loss: the master marks answers in doubt, and
 * the client sends its open requests again.
 */
#include "net/counters/counters.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <vector>

#include "data/journal/journal.h"
#include "data/params/doc_series.h"
#include "data/tables/table.h"
#include "foundation/core/byte_reader.h"
#include "foundation/core/byte_writer.h"
#include "foundation/core/memory.h"
#include "foundation/files/directory.h"
#include "foundation/files/file_replacement.h"
#include "foundation/files/file_stream.h"
#include "foundation/log/log.h"
#include "foundation/messages/message_queue.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/settings/program_settings.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/time/clocks.h"
#include "foundation/trees/xml_node.h"
#include "net/link/network.h"
#include "net/messages/net_message.h"

namespace {

// Code 1 byte, increment 1, kind 2, series 6 and request number 4 make 14. A document record, when
// there is one, follows directly, and the payload size alone tells the two forms apart.
constexpr size_t kShortRequest = 14;
constexpr size_t kLongRequest = kShortRequest + sizeof(DocSignRecord);
// Code 1 byte, padding 3, increment 4, minimum 4 and name 116 make 128. The request number comes
// after these and is not counted here.
constexpr size_t kV2Request = 128;
// Code 1 byte, echo 9 and value 4 make 14; what follows, if anything, is the signature text.
constexpr size_t kReplyHeader = 14;
constexpr size_t kEchoBytes = 9;  // increment, kind and series, bytes 1 to 9
// One byte wider than kMaxSeries, so a series of full length still has a zero after it.
constexpr int kSeriesField = 6;
constexpr int kMaxSeries = 5;
constexpr size_t kNameField = 116;
constexpr int kMaxSignature = 255;
constexpr int kSignatureLength = 172;
constexpr UnixSeconds kSecondsTo2000 = 946684800;
constexpr int kMaxLegacyKinds = 40;
// Answers kept per terminal for its requests sent again after a loss; a terminal has only a few
// calls waiting at once (one nested in another at most, in practice).
constexpr size_t kKeptAnswers = 8;

using Echo = std::array<uint8_t, kEchoBytes>;

// The span borrows the text's memory: the String must stay alive and unchanged while the span is
// in use.
std::span<const uint8_t> Bytes(const String& text) {
    return {reinterpret_cast<const uint8_t*>(text.Data()), static_cast<size_t>(text.Length())};
}

// ---- Client side ----

struct CounterWait {
    // The key by which a reply finds its wait; the request number below is not part of the reply.
    Echo echo{};
    uint32_t request = 0;
    bool done = false;
    int32_t value = 0;
    String text;
    // The request as it left, to send again after a loss when the link no longer holds it.
    String bytes;
    // Weak on purpose: expired() tells that the link has let the message go. A shared pointer here
    // would keep the message alive and that test could not become true.
    std::weak_ptr<const NetMessage> sent;
};

// Each request carries a number of this terminal's own; 0 is never used.
uint32_t NextRequestNumber() {
    static uint32_t next = 0;
    // After 4294967295 the increment wraps to 0, and the second one moves on to 1, because the
    // master reads 0 as "no number".
    if (++next == 0) ++next;
    return next;
}

// Holds plain pointers in the order the calls were armed, which is the order replies are matched
// in. Each record belongs to an ArmedWait, whose destructor takes the pointer out again.
std::deque<CounterWait*>& ArmedWaits() {
    static std::deque<CounterWait*> waits;
    return waits;
}

// Keeps a wait record on the list for exactly as long as the call runs. It cannot be copied
// because the list holds the address of its own member. Arming in the constructor and sending
// separately makes sure that a reply finds the record already listed.
class ArmedWait {
  public:
    ArmedWait(const Echo& echo, uint32_t request) {
        wait_.echo = echo;
        wait_.request = request;
        ArmedWaits().push_back(&wait_);
    }
    ~ArmedWait() { std::erase(ArmedWaits(), &wait_); }
    ArmedWait(const ArmedWait&) = delete;
    ArmedWait& operator=(const ArmedWait&) = delete;
    CounterWait* operator->() { return &wait_; }
    void Send(const String& request) {
        // The bytes are kept before sending; an empty text marks a wait that is armed but has not
        // asked yet, which RepeatCounterRequests passes over.
        wait_.bytes = request;
        wait_.sent = SendNetMessage(kToMaster, Bytes(request));
    }

  private:
    CounterWait wait_;
};

// Only OnSerialNumberReply sets done, so the loop depends on the scheduler passes delivering
// messages. Other calls may be armed and finished inside such a pass.
void WaitForReply(CounterWait* wait, const char* label) {
    while (!wait->done) RunScheduler(250, true, Restriction::Restricted, label);
}

// Both the request and the returned reply use the cut series: "ABCDEFG" becomes "ABCDE".
String CutSeries(std::string_view series) {
    return String(series.data(), static_cast<int>(std::min<size_t>(series.size(), kMaxSeries)));
}

void OnSerialNumberReply() {
    if (CurrentNetSource() != kToMaster) {
        Log(LogCategory::Net, 2, "counter reply from terminal %d ignored", CurrentNetSource());
        return;
    }
    std::span<const uint8_t> payload = CurrentNetPayload();
    ByteReader reader(payload.data(), payload.size());
    if (!reader.Has(kReplyHeader)) return;
    reader.Skip(1);
    Echo echo;
    // Has(kReplyHeader) above covers these nine bytes and the value after them, so the result can
    // be dereferenced without another check.
    std::memcpy(echo.data(), reader.Bytes(kEchoBytes)->data(), kEchoBytes);
    int32_t value = reader.I32();
    // Replies come in request order: the oldest call that asked this.
    auto& waits = ArmedWaits();
    // Two waiting calls may have asked the same thing. Skipping finished waits gives the first
    // reply to the older call and the second reply to the next, even if the older one has not yet
    // left the list.
    auto it =
        std::find_if(waits.begin(), waits.end(), [&](CounterWait* w) { return !w->done && w->echo == echo; });
    if (it == waits.end()) {
        Log(LogCategory::Net, 2, "counter reply without a waiting call dropped");
        return;
    }
    CounterWait* wait = *it;
    wait->done = true;
    wait->value = value;
    if (reader.Remaining() > 0) {
        std::string_view rest = *reader.Bytes(reader.Remaining());
        // find gives npos when there is no zero byte, and the smaller of the other two limits then
        // counts. A rest of "ab" and a zero is 3 bytes long and yields length 2.
        size_t length = std::min({rest.find('\0'), rest.size(), static_cast<size_t>(kMaxSignature)});
        wait->text = String(rest.data(), static_cast<int>(length));
    }
}

// ---- Master side ----

DocumentSigner& Signer() {
    static DocumentSigner signer;
    return signer;
}

struct NamedCounter {
    String name;
    int32_t value;
};

// Kept sorted by name without regard to case. FindNamed searches by halves and relies on that
// order, so every insertion must go to the place it returns.
std::vector<NamedCounter>& Named() {
    static std::vector<NamedCounter> counters;
    return counters;
}

struct HeldReply {
    int destination;
    uint32_t request;
    String bytes;
};

// The master's last answers to a terminal, to send again, not to make again, when a request comes
// a second time: its answer may have gone on a connection that was then lost.
struct KeptAnswer {
    uint32_t request = 0;
    String bytes;
    // Empty while the answer is held, and an empty weak pointer also counts as expired; that is
    // why held has to be tested along with it.
    std::weak_ptr<const NetMessage> sent;
    bool held = false;      // waiting for a commit, not sent yet
    bool in_doubt = false;  // it had gone whole to a connection that was then lost
};

std::vector<std::pair<int, std::deque<KeptAnswer>>>& Kept() {
    static std::vector<std::pair<int, std::deque<KeptAnswer>>> kept;
    return kept;
}

// Makes an empty entry for a terminal seen for the first time. That can move the vector's entries,
// so a reference from an earlier call should not be kept across a call for another terminal.
std::deque<KeptAnswer>& KeptFor(int terminal) {
    for (auto& [owner, answers] : Kept())
        if (owner == terminal) return answers;
    Kept().emplace_back(terminal, std::deque<KeptAnswer>());
    return Kept().back().second;
}

KeptAnswer* FindKept(int terminal, uint32_t request) {
    // Requests without a number are not tracked, so several of them are not mistaken for repeats
    // of each other.
    if (request == 0) return nullptr;
    for (KeptAnswer& answer : KeptFor(terminal))
        if (answer.request == request) return &answer;
    return nullptr;
}

std::deque<HeldReply>& Held() {
    static std::deque<HeldReply> held;
    return held;
}

// A commit in progress counts as open too, since the new value is not yet known to be on disk.
bool TransactionOpen() {
    const Journal& journal = Journal::Instance();
    return journal.Depth() > 0 || journal.IsCommitting();
}

bool SendHeldReplies(void*);

void SendHeldNow() {
    while (!Held().empty()) {
        HeldReply reply = std::move(Held().front());
        Held().pop_front();
        NetMessagePtr sent = SendNetMessage(reply.destination, Bytes(reply.bytes));
        // The kept answer may be gone by now, pushed out by newer ones or forgotten when the
        // terminal joined afresh; the reply is sent all the same.
        if (KeptAnswer* kept = FindKept(reply.destination, reply.request)) {
            kept->held = false;
            kept->sent = sent;
        }
    }
    // With the queue empty there is nothing to poll for; Answer registers the process again when
    // it next holds a reply.
    UnregisterProcess(SendHeldReplies, nullptr);
}

bool SendHeldReplies(void*) {
    if (TransactionOpen() || Held().empty()) return false;
    SendHeldNow();
    return true;
}

// Another terminal gets its number only once it is on disk (a number that left before a crash
// would be given again), and in request order. This terminal's own calls are answered at once.
void Answer(int destination, String bytes, uint32_t request) {
    // A caller on this terminal may be waiting inside its own open transaction. Holding its answer
    // for the commit would block both, as the commit cannot come before the call returns.
    if (destination == ThisTerminal.number) {
        NetworkSendMessage(destination, Bytes(bytes));
        return;
    }
    KeptAnswer* kept = nullptr;
    if (request != 0) {
        std::deque<KeptAnswer>& answers = KeptFor(destination);
        // With eight answers kept, the ninth pushes out the oldest; a repeat of that oldest
        // request would then be counted as a new one.
        if (answers.size() >= kKeptAnswers) answers.pop_front();
        answers.push_back(KeptAnswer{request, bytes, {}, false, false});
        kept = &answers.back();
    }
    if (!TransactionOpen()) {
        // Replies still queued from a transaction that has just ended go first, otherwise this
        // newer one would overtake them and break the request order.
        if (!Held().empty()) SendHeldNow();
        NetMessagePtr sent = SendNetMessage(destination, Bytes(bytes));
        if (kept) kept->sent = sent;
        return;
    }
    if (kept) kept->held = true;
    Held().push_back({destination, request, std::move(bytes)});
    RegisterProcess("Counter replies", SendHeldReplies, nullptr, kRunsWhenRestricted);
    SetProcessPeriod(SendHeldReplies, nullptr, 5);
}

// The field need not end in a zero byte: without one, all size characters are taken.
String TextOf(const char* field, size_t size) {
    return String(field, static_cast<int>(strnlen(field, size)));
}

// Kinds 0 and 2 follow the clock unless the UnsafeCounter setting is nonzero. At 80 seconds past
// the start of 2000 there are 10 periods: an old value of 3 with increment 1 gives 4 and is raised
// to 10, while 20 simply becomes 21. Taking the larger keeps a clock that was set back from
// lowering the counter.
int32_t RaisedValue(int kind, int32_t old_value, int increment) {
    int32_t value = old_value + increment;
    if ((kind == kProcessCounter || kind == kSessionCounter) &&
        ProgramSettings.GetInt("UnsafeCounter") == 0) {
        int64_t periods = (NowLocalSeconds() - kSecondsTo2000) / 8;
        value = static_cast<int32_t>(std::max<int64_t>(value, periods));
    }
    return value;
}

// A request numbered as one already answered is that request sent again after a loss: it takes
// no second number. Its answer goes again only when it had gone on the lost connection; otherwise it
// is still on its way. True when the request was such a repeat.
bool AnsweredAsRepeat(int source, uint32_t request) {
    // Answer keeps nothing for this terminal, so there is nothing to look up.
    if (source == ThisTerminal.number) return false;
    KeptAnswer* kept = FindKept(source, request);
    if (!kept) return false;
    if (kept->in_doubt) {
        Log(LogCategory::Net, 2, "counter answer %u sent again to terminal %d after its link was lost",
            request, source);
        // One loss allows one resend. The new message is tracked in sent, so another loss can put
        // the answer in doubt again.
        kept->in_doubt = false;
        kept->sent = SendNetMessage(source, Bytes(kept->bytes));
    } else {
        Log(LogCategory::Net, 2, "counter request %u of terminal %d repeated; its answer is on its way",
            request, source);
    }
    return true;
}

void OnSerialNumberRequest() {
    if (!ThisTerminal.IsMaster()) return;
    std::span<const uint8_t> payload = CurrentNetPayload();
    int source = CurrentNetSource();
    if (payload.size() < kShortRequest) {
        Log(LogCategory::Net, 2, "short counter request from terminal %d dropped", source);
        return;
    }
    ByteReader reader(payload.data(), payload.size());
    reader.Skip(1);
    bool long_form = payload.size() >= kLongRequest;
    int increment = reader.U8();
    // A document takes exactly one number, whatever increment the request names.
    if (long_form) increment = 1;
    int kind = reader.U16();
    std::string_view series_field = *reader.Bytes(kSeriesField);
    String series = TextOf(series_field.data(), kMaxSeries);
    const uint32_t request = reader.U32();
    // This must come before the table is touched: further down the counter rises and the document
    // is signed.
    if (AnsweredAsRepeat(source, request)) return;

    Table* table = Table::Lookup(DocCounterRecord::kTableName);
    if (!table) {
        QueueError(ErrorType::Internal, "doccounter is not open");
        return;
    }
    // A pair of kind and series not stored yet starts from value 0, so its first request with
    // increment 1 gets 1.
    DocCounterRecord record{};
    if (auto stored = table->Get<DocCounterRecord>({kind, series.View()})) {
        record = *stored;
    } else {
        record.counter = kind;
        std::memcpy(record.doc_series, series.Data(), static_cast<size_t>(series.Length()));
        std::strcpy(record.hash, "none");
    }
    int32_t old_value = record.value;
    int32_t value = RaisedValue(kind, old_value, increment);

    String signature;
    if (long_form) {
        DocSignRecord document;
        // Copied out because the payload bytes need not be aligned for the record, and because the
        // signer changes the record it is given.
        std::memcpy(static_cast<void*>(&document), payload.data() + kShortRequest, sizeof document);
        String previous = TextOf(record.hash, sizeof record.hash);
        // Only a hash of exactly 172 characters continues the chain. The "none" of a new record
        // has 4, so its first document is signed with an empty previous hash.
        if (previous.Length() != kSignatureLength) previous = String();
        std::optional<String> signed_text =
            Signer() ? Signer()(document, kind, value, previous.View()) : std::nullopt;
        if (signed_text) {
            signature = *signed_text;
            // Cleared first so that nothing of a longer old hash stays behind the new one; the
            // copy stops one byte short of the field to leave a closing zero.
            std::memset(record.hash, 0, sizeof record.hash);
            std::memcpy(record.hash, signature.Data(),
                        std::min(sizeof record.hash - 1, static_cast<size_t>(signature.Length())));
        } else {
            // The number is used up even so: the value below is stored and sent, while the old
            // hash stays as the link for the next document.
            Log(LogCategory::Net, 1, "document of counter %d series %s could not be signed", kind,
                series.CStr());
        }
    }

    // Increment 0 on an ordinary kind writes nothing. On kinds 0 and 2 the clock may have raised
    // the value, and that has to be stored as well.
    if (increment != 0 || value != old_value) {
        record.value = value;
        // The day of the last change; ClearDailyCounters compares it with today.
        record.date = CurrentDayAndTime().day;
        (void)table->Put(&record, true);
        if (source == ThisTerminal.number) {
            // This terminal's own number goes to disk with the document that it numbers.
            BeginTransaction();
            (void)table->Save();
            EndTransactionWithNext();
        } else {
            (void)table->Save();
        }
    }

    String reply;
    ByteWriter writer(reply);
    writer.U8(static_cast<uint8_t>(NetCode::SerialNumberReply));
    // The bytes go back just as they came, not rebuilt from the parsed fields, because the caller
    // compares them byte by byte.
    writer.Bytes(std::string_view(reinterpret_cast<const char*>(payload.data()) + 1, kEchoBytes));
    writer.I32(value);
    // A request with a document always gets the text and its closing zero. When signing failed,
    // the text is empty and the caller sees an empty signature.
    if (!signature.IsEmpty() || long_form) {
        writer.Bytes(signature.View());
        writer.U8(0);
    }
    Answer(source, std::move(reply), request);
}

// True when the name reads back as an element name of the file's compact text: a letter or one of
// ":_-$#%&" first, then those or digits. A file with any other name could not be read at all, and
// every counter would be lost with it.
bool CanBeStored(const String& name) {
    auto starts = [](unsigned char c) {
        // strchr also finds the zero that ends its list, so without the test for 0 a zero byte
        // would pass as an allowed character.
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c != 0 && std::strchr(":_-$#%&", c));
    };
    if (name.IsEmpty() || !starts(name.Byte(0))) return false;
    // Digits are allowed from the second character on: "orders2" can be stored, "2orders" cannot.
    for (int i = 1; i < name.Length(); ++i)
        if (!starts(name.Byte(i)) && !(name.Byte(i) >= '0' && name.Byte(i) <= '9')) return false;
    return true;
}

// Writes the "~" file to the disk and only then renames it over the counters file, so a crash or a
// full disk leaves one whole file.
bool WriteNamedCounters() {
    XmlNode root(String("counters"));
    // The whole set is written each time. Names that cannot be stored are left out here but keep
    // counting in memory.
    for (const NamedCounter& counter : Named())
        if (CanBeStored(counter.name)) root.AddInt(counter.name, counter.value);
    String text = root.ToString(XmlForm::Compact);
    if (!SaveWholeFile(kNamedCountersNewPath, text.View()) ||
        !RenameFile(kNamedCountersNewPath, kNamedCountersPath)) {
        QueueError(ErrorType::File, "counters.xml could not be written");
        return false;
    }
    return true;
}

// Returns the first entry not below the name, which may be another name or the end. Callers must
// compare the name before using it; if it differs, this is the place to insert.
std::vector<NamedCounter>::iterator FindNamed(const String& name) {
    return std::lower_bound(Named().begin(), Named().end(), name, [](const NamedCounter& c, const String& n) {
        return c.name.CompareNoCase(n) < 0;
    });
}

void OnCounterV2Request() {
    if (!ThisTerminal.IsMaster()) return;
    std::span<const uint8_t> payload = CurrentNetPayload();
    int source = CurrentNetSource();
    if (payload.size() < kV2Request) {
        Log(LogCategory::Net, 2, "short named counter request from terminal %d dropped", source);
        return;
    }
    ByteReader reader(payload.data(), payload.size());
    // Passes the code byte and the three padding bytes.
    reader.Skip(4);
    int32_t increment = reader.I32();
    int32_t minimum = reader.I32();
    std::string_view field = *reader.Bytes(kNameField);
    String name = TextOf(field.data(), kNameField - 1);
    // The number is optional: a request of exactly 128 bytes counts as number 0, which is answered
    // but not kept for repeats.
    const uint32_t request = reader.Has(sizeof(uint32_t)) ? reader.U32() : 0;
    if (AnsweredAsRepeat(source, request)) return;

    bool write = increment != 0;
    auto it = FindNamed(name);
    const bool found = it != Named().end() && it->name.EqualsNoCase(name);
    // A step that would carry the counter past the range of its values is refused whole: a wrapped
    // counter would hand out numbers that were given before.
    const int64_t next = int64_t{found ? std::max(it->value, minimum) : minimum} + increment;
    // The sum is made in 64 bits so that it cannot wrap: 2147483647 with step 1 gives 2147483648
    // and is refused before anything has changed.
    if (next > INT32_MAX || next < INT32_MIN) {
        Log(LogCategory::Net, 1, "named counter %s: step %d from terminal %d leaves its range; dropped",
            name.CStr(), increment, source);
        return;
    }
    if (!found) {
        // A new counter starts at the minimum and then takes the step: minimum 100 and increment 1
        // give 101. insert invalidates the old iterator, so its result replaces it.
        it = Named().insert(it, NamedCounter{name, minimum});
        write = true;
    }
    // Brings a counter that lags behind its table up to date: stored 40, minimum 57 and increment
    // 1 give 58.
    if (it->value < minimum) {
        it->value = minimum;
        write = true;
    }
    it->value += increment;
    int32_t value = it->value;
    if (!CanBeStored(name)) Log(LogCategory::Net, 1, "named counter %s is kept in memory only", name.CStr());
    // A value that could not be written is still given (the failure is queued): the table's own
    // highest key is the minimum of its next request.
    if (write) (void)WriteNamedCounters();

    String reply;
    ByteWriter writer(reply);
    writer.U8(static_cast<uint8_t>(NetCode::SerialNumberReply));
    // Nine zero bytes match the empty Echo that GetV2Counter arms. The length is given explicitly
    // because the text itself consists of zeros.
    writer.Bytes(std::string_view("\0\0\0\0\0\0\0\0\0", kEchoBytes));
    writer.I32(value);
    Answer(source, std::move(reply), request);
}

std::optional<XmlNode> ReadCounterFile(const char* path) {
    // A missing file is an ordinary case, for example on a first start, and gives nullopt without
    // an error.
    if (!FileExists(path)) return std::nullopt;
    return XmlNode::LoadFile(path, XmlReadOptions{.report_errors = false});
}

void RequireMaster() {
    if (!ThisTerminal.IsMaster()) CriticalError("doccounter accessed on a terminal");
}

}  // namespace

CounterReply GetCounter(int kind, int increment, const DocSignRecord* record, std::string_view series) {
    String cut = CutSeries(series);
    String request;
    ByteWriter writer(request);
    writer.U8(static_cast<uint8_t>(NetCode::SerialNumberRequest));
    // The increment travels in one byte, so it has to lie between 0 and 255; 256 would arrive as
    // 0.
    writer.U8(static_cast<uint8_t>(record ? 1 : increment));
    writer.U16(static_cast<uint16_t>(kind));
    char field[kSeriesField] = {};
    std::memcpy(field, cut.Data(), static_cast<size_t>(cut.Length()));
    writer.Bytes(std::string_view(field, kSeriesField));
    const uint32_t number = NextRequestNumber();
    writer.U32(number);
    // The record goes out as its raw memory, so both terminals must use the same layout and size
    // of DocSignRecord.
    if (record) writer.Bytes(std::string_view(reinterpret_cast<const char*>(record), sizeof *record));

    Echo echo;
    // Taken from the finished request, so it is exactly what the master copies into its reply.
    std::memcpy(echo.data(), request.Data() + 1, kEchoBytes);
    ArmedWait wait(echo, number);
    wait.Send(request);
    WaitForReply(wait.operator->(), "GetCounter");
    return CounterReply{kind, cut, wait->value, wait->text};
}

int32_t GetCounterNumber(int kind, int increment) {
    return GetCounter(kind, increment, nullptr, DefaultDocSeries().View()).number;
}

CounterReply GetDocumentCounter(int kind, int increment, int employee, int area, int store) {
    return GetCounter(kind, increment, nullptr, FormatDocSeries(employee, area, store).View());
}

int32_t GetV2Counter(std::string_view name, int increment, int32_t minimum) {
    String request;
    ByteWriter writer(request);
    writer.U8(static_cast<uint8_t>(NetCode::CounterV2Request));
    writer.Bytes(std::string_view("\0\0\0", 3));
    writer.I32(increment);
    writer.I32(minimum);
    char field[kNameField] = {};
    // A name longer than 115 bytes is cut; the zero-filled field keeps at least one zero at its
    // end.
    std::memcpy(field, name.data(), std::min(name.size(), kNameField - 1));
    writer.Bytes(std::string_view(field, kNameField));
    const uint32_t number = NextRequestNumber();
    writer.U32(number);

    // All named calls arm the same empty echo, so only the order of requests and replies tells
    // them apart. This is why the master must not let one answer overtake another.
    ArmedWait wait(Echo{}, number);
    wait.Send(request);
    WaitForReply(wait.operator->(), "GetV2Counter");
    return wait->value;
}

void RegisterCounterHandlers() {
    RegisterNetHandler(NetCode::SerialNumberRequest, true, OnSerialNumberRequest);
    RegisterNetHandler(NetCode::SerialNumberReply, true, OnSerialNumberReply);
    RegisterNetHandler(NetCode::CounterV2Request, true, OnCounterV2Request);
    static bool hooked = false;
    // Handlers and service are set again on each call, but the hook is added once; a second hook
    // would handle each link event twice.
    if (!hooked) {
        hooked = true;
        AddLinkEventHook([](LinkEvent event, int terminal) {
            if (event == LinkEvent::Lost) OnCounterLinkLost(terminal);
            if (event == LinkEvent::Joined) ForgetCounterAnswers(terminal);
            if (event == LinkEvent::Resumed) RepeatCounterRequests();
        });
    }
    SetCounterService([](const String& name, int step, int32_t minimum) -> std::optional<int32_t> {
        return GetV2Counter(name.View(), step, minimum);
    });
}

// Only an answer that was sent and that the link no longer holds is in doubt. A message still
// alive goes out with the link's own queue, and a held one goes out after the commit, so sending
// either again would deliver it twice.
void OnCounterLinkLost(int terminal) {
    for (KeptAnswer& answer : KeptFor(terminal))
        if (!answer.held && answer.sent.expired()) answer.in_doubt = true;
}

// A terminal that starts afresh counts its requests from 1 again; an old answer number 1 would
// otherwise pass for the answer to its new first request.
void ForgetCounterAnswers(int terminal) { KeptFor(terminal).clear(); }

void RepeatCounterRequests() {
    for (CounterWait* wait : ArmedWaits()) {
        // A request the link still holds goes out with the rest of its queue.
        if (wait->done || wait->bytes.IsEmpty() || !wait->sent.expired()) continue;
        Log(LogCategory::Net, 2, "counter request %u sent again after the link to the server came back",
            wait->request);
        // The same bytes with the same request number go out, which lets the master recognise a
        // request that it has already answered.
        wait->sent = SendNetMessage(kToMaster, Bytes(wait->bytes));
    }
}

void SetDocumentSigner(DocumentSigner signer) { Signer() = std::move(signer); }

void LoadCounters() {
    std::optional<XmlNode> tree = ReadCounterFile(kNamedCountersPath);
    if (!tree || tree->ChildCount() == 0) {
        std::optional<XmlNode> copy = ReadCounterFile(kNamedCountersNewPath);
        if (copy && copy->ChildCount() > 0) {
            tree = std::move(copy);
            // If the rename fails, the counters read from the copy are still used; only the file
            // on disk stays under its old name.
            if (!RenameFile(kNamedCountersNewPath, kNamedCountersPath))
                Log(LogCategory::Net, 1, "counters.xml~ could not replace counters.xml");
        }
    }
    Named().clear();
    if (tree) {
        for (const auto& child : tree->Children()) {
            // Only children that are plain values are counters; nested elements are passed over.
            if (child->IsElement()) continue;
            Named().push_back(NamedCounter{child->Name(), child->Int()});
        }
    }
    // Restores the order FindNamed needs, whatever order the file had. Being stable, it leaves
    // names that differ only in case in file order, and the search then finds the first of them.
    std::stable_sort(Named().begin(), Named().end(), [](const NamedCounter& a, const NamedCounter& b) {
        return a.name.CompareNoCase(b.name) < 0;
    });
}

void ClearDailyCounters() {
    RequireMaster();
    Table* table = Table::Lookup(DocCounterRecord::kTableName);
    if (!table) return;
    DayNumber today = CurrentDayAndTime().day;
    table->BeginEdit();
    Table& working = table->Working();
    // Rows are gathered first and erased afterwards, since erasing inside the loop would shift the
    // indexes it walks over.
    std::vector<DocCounterRecord> stale;
    for (int i = 0; i < working.Count(); ++i) {
        auto record = working.GetAt<DocCounterRecord>(i);
        if (record && record->counter >= kFirstDailyCounter && record->date != today)
            stale.push_back(*record);
    }
    for (const DocCounterRecord& record : stale) (void)working.Erase(&record, true);
    table->Commit();
}

void ImportLegacyCounters() {
    RequireMaster();
    FileStream file(kLegacyCountersPath, FileMode::Read);
    // A missing or empty file ends the import here, so calling this at every start does no harm.
    if (!file.IsOpen() || file.Size() == 0) return;
    Table* table = Table::Lookup(DocCounterRecord::kTableName);
    std::optional<String> date = file.ReadLine();
    int day = 0, month = 0, year = 0;
    // The first line must hold a date as day/month/year. If it does not, or the table is not open,
    // the file stays where it is for a later start.
    if (!table || !date || std::sscanf(date->CStr(), "%d/%d/%d", &day, &month, &year) != 3) return;
    DayNumber file_day = DateToDay(PackedDate::Of(year, month, day));
    String series = DefaultDocSeries();
    bool added = false;
    // The position of a line is its counter kind: if the third line after the date is "17 none",
    // kind 2 gets the value 17. Lines that are skipped still use up their kind.
    for (int kind = 0; kind < kMaxLegacyKinds; ++kind) {
        std::optional<String> line = file.ReadLine();
        if (!line) break;
        long number = 0;
        char hash[256] = {};
        if (std::sscanf(line->CStr(), "%ld %255s", &number, hash) < 1 || number == 0) continue;
        if (table->Exists({kind, series.View()})) continue;
        DocCounterRecord record{};
        record.counter = kind;
        std::memcpy(record.doc_series, series.Data(), std::min<size_t>(series.Length(), kMaxSeries));
        record.value = static_cast<int32_t>(number);
        std::string_view text(hash);
        // A hash is taken over only if it could continue a signature chain; a missing one or one
        // of another length becomes "none".
        std::strcpy(record.hash, text == "none" || text.size() == kSignatureLength ? hash : "none");
        record.date = file_day;
        (void)table->Put(&record, true);
        added = true;
    }
    // Closed before the deletion below, as Windows does not normally remove a file that is still
    // open.
    file.Close();
    // The table is saved before the file is deleted. If the program stops in between, the next
    // import finds the kinds already stored and skips them.
    if (added) (void)table->Save();
    DeleteFile(kLegacyCountersPath);
}

std::vector<std::pair<String, int32_t>> NamedCounters() {
    std::vector<std::pair<String, int32_t>> counters;
    for (const NamedCounter& counter : Named()) counters.emplace_back(counter.name, counter.value);
    return counters;
}

// Meant for a moment when no call is waiting: a wait taken off the list can no longer be matched
// with its reply. The signer and the running request number are left as they are.
void ResetCounters() {
    Named().clear();
    Held().clear();
    Kept().clear();
    ArmedWaits().clear();
    UnregisterProcess(SendHeldReplies, nullptr);
}

size_t HeldCounterReplies() { return Held().size(); }
