/*
 * Runs the file-sharing client and server against each other in one process that acts as terminal
 * 2, while the fixture's router hands its requests to terminal 1. Normally a request, its handling
 * and its reply all happen inside the client call, so the effect can be checked on the next line;
 * the test of nested waits queues the messages for scheduler passes instead. Packet and SendAs
 * produce raw messages for cases that the client's own methods do not cover. The client, the
 * server's table of open files and ProgramSettings outlive a test, so tests close their handles
 * and unset the settings they change.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "../../support/fake_clock.h"
#include "foundation/core/byte_writer.h"
#include "foundation/files/directory.h"
#include "foundation/files/file_handle.h"
#include "foundation/files/file_stream.h"
#include "foundation/settings/program_settings.h"
#include "net/files/orvnet_packet.h"
#include "terminals_fixture.h"

namespace {

// A raw message: code 54, the operation, then the given bytes.
std::string Packet(OrvnetOp op, std::initializer_list<int32_t> words, const std::string& tail = "",
                   bool padded = true) {
    String message;
    ByteWriter out(message);
    out.U8(54);
    out.U8(static_cast<uint8_t>(op));
    // Two filler bytes make the header four bytes long, so the words start at offset 4. The Unlink
    // and Rename requests below go without them: their text follows the operation byte directly.
    if (padded) out.U16(0);
    for (int32_t word : words) out.I32(word);
    message.Append(tail);
    return std::string(message.View());
}

// The NUL is added as a counted string of length 1, because appending the literal "\0" would add
// nothing.
std::string Nul(const std::string& text) { return text + std::string(1, '\0'); }

using RemoteFilesTest = TerminalsTest;

}  // namespace

TEST_F(RemoteFilesTest, AClientWorksOnTheMastersFiles) {
    RemoteFileClient& client = FileSharingClient();
    ASSERT_TRUE(client.MakeDirectory("files"));
    FileOpenResult written = client.Open("files\\a.txt", FileMode::Write, kShareNone);
    ASSERT_TRUE(written.IsOpen());
    EXPECT_FALSE(IsLocalHandle(written.handle));
    EXPECT_EQ(client.Write(written.handle, "hello world", 11).count, 11);
    // Origin 2 counts from the end: 11 - 5 = 6, the offset of the w. The next write passes 5 of
    // its 6 characters, so the exclamation mark does not reach the file.
    EXPECT_EQ(client.Seek(written.handle, -5, 2), 6);
    client.Write(written.handle, "WORLD!", 5);
    client.Close(written.handle);
    EXPECT_EQ(TempFolder::Read(folder_ / "files/a.txt"), "hello WORLD");
    EXPECT_EQ(FileSharingServer().OpenCount(2), 0);

    FileOpenResult read = client.Open("files\\a.txt", FileMode::Read, kShareNone);
    ASSERT_TRUE(read.IsOpen());
    EXPECT_EQ(read.size, 11);
    char buffer[32] = {};
    EXPECT_EQ(client.Read(read.handle, buffer, 6).count, 6);
    // Six of the eleven bytes are taken, so a request for 20 returns the 5 that are left.
    FileIoResult rest = client.Read(read.handle, buffer + 6, 20);
    EXPECT_EQ(rest.count, 5);
    EXPECT_EQ(std::string(buffer), "hello WORLD");
    // The end of the file is a count of 0 without an error. A refused handle also gives a count of
    // 0 but reports Failed, so callers must look at both.
    FileIoResult end = client.Read(read.handle, buffer, 20);
    EXPECT_EQ(end.count, 0);
    EXPECT_EQ(end.error, FileErrorKind::None);
    client.Close(read.handle);

    FileOpenResult missing = client.Open("files\\none.txt", FileMode::Read, kShareNone);
    EXPECT_FALSE(missing.IsOpen());
    EXPECT_EQ(missing.error, FileErrorKind::Failed);

    client.MakeDirectory("files\\sub");
    // The names come back with the folder of the pattern in front, and kListFiles leaves out the
    // directory made just above.
    EXPECT_EQ(client.List("files\\*", kListFiles), std::vector<String>{"files\\a.txt"});
    EXPECT_EQ(client.List("files\\*", kListAll).size(), 2u);
    // Without the kind byte the master lists files and directories.
    PendingRequest record;
    std::vector<String> names;
    client.NewPendingRequest(record);
    // Has to be set before SendAs, since the reply arrives inside that call and fills the record.
    // WaitReply then finds it done and takes it off the pending list.
    record.names = &names;
    SendAs(2, 1, Packet(OrvnetOp::List, {record.id}, Nul("files\\*")));
    client.WaitReply("MAKEDIRLIST", "files\\*", record);
    EXPECT_EQ(names.size(), 2u);

    client.Rename("files\\a.txt", "files\\b.txt");
    EXPECT_TRUE(TempFolder::Exists(folder_ / "files/b.txt"));
    client.Delete("files\\b.txt");
    client.RemoveDirectory("files\\sub");
    EXPECT_FALSE(TempFolder::Exists(folder_ / "files/b.txt"));
    EXPECT_FALSE(TempFolder::Exists(folder_ / "files/sub"));
    // Each request, the one built by hand included, has left the pending list.
    EXPECT_EQ(client.PendingCount(), 0);
}

TEST_F(RemoteFilesTest, OnlyHandlesOpenedForTheTerminalAreServed) {
    RemoteFileClient& client = FileSharingClient();
    TempFolder::Write(folder_ / "victim.txt", "keep");
    // One of the master's own files, and one that it opened for terminal 3.
    FileOpenResult own = OpenLocalFile("victim.txt", FileMode::ReadWrite, kShareNone, kThisTerminal);
    ASSERT_TRUE(own.IsOpen());
    // The handle without its local bit has the form of one that the master gave to a client, yet
    // it belongs to a file opened for the master itself.
    const int raw = own.handle & ~kLocalHandleBit;
    FileOpenResult third;
    As(3, [&] { third = client.Open("victim.txt", FileMode::ReadWrite, kShareNone); });
    ASSERT_TRUE(third.IsOpen());

    // Terminal 2 tries handles it was not given: the master's, terminal 3's, and the numbers of
    // the standard streams. Ownership is checked for each operation and not just for Open, so
    // every read here has to fail.
    for (int handle : {raw, third.handle, 0, 1, 2}) {
        client.Write(handle, "XXXX", 4);
        client.Truncate(handle, 1);
        client.Seek(handle, 2, 0);
        client.Commit(handle);
        char buffer[8];
        FileIoResult got = client.Read(handle, buffer, 4);
        EXPECT_EQ(got.count, 0) << handle;
        EXPECT_EQ(got.error, FileErrorKind::Failed) << handle;
        client.Close(handle);
    }
    EXPECT_EQ(TempFolder::Read(folder_ / "victim.txt"), "keep");
    // The Close calls of terminal 2 have not closed the file that terminal 3 holds.
    EXPECT_EQ(FileSharingServer().OpenCount(3), 1);
    // Moving by 0 from the current position reads the offset: still 0, so none of the foreign
    // calls moved the master's handle.
    EXPECT_EQ(SeekFileHandle(own.handle, 0, 1), 0);

    // The owner may; once its link dropped, nobody may.
    As(3, [&] { client.Write(third.handle, "KE", 2); });
    CloseFilesOfTerminal(3);
    EXPECT_EQ(FileSharingServer().OpenCount(3), 0);
    As(3, [&] { client.Write(third.handle, "XXXX", 4); });
    // Only the owner's write landed: KE over the first two bytes of keep gives KEep. Had the
    // handle survived the drop, the last write would have continued at offset 2 and left KEXXXX.
    EXPECT_EQ(TempFolder::Read(folder_ / "victim.txt"), "KEep");
    EXPECT_TRUE(CloseFileHandle(own.handle));
}

// The file named by DocSignKeyFile can be neither opened, renamed, replaced nor deleted by a
// client, whichever path leads to it.
TEST_F(RemoteFilesTest, TheSigningKeyIsNeverServed) {
    RemoteFileClient& client = FileSharingClient();
    mkdir((folder_ / "keys").c_str(), 0755);
    TempFolder::Write(folder_ / "keys/sign.key", "SECRET");
    TempFolder::Write(folder_ / "keys/public.pem", "PUBLIC");
    TempFolder::Write(folder_ / "other.txt", "other");
    // A symbolic and a hard link give the key names that share no text with the setting, so
    // comparing path strings alone could not recognise them.
    ASSERT_EQ(symlink("keys/sign.key", (folder_ / "link.key").c_str()), 0);
    ASSERT_EQ(link((folder_ / "keys/sign.key").c_str(), (folder_ / "hard.key").c_str()), 0);
    ProgramSettings.Set("DocSignKeyFile", "keys\\sign.key");

    for (const char* path : {"keys\\sign.key", "keys\\..\\keys\\sign.key", ".\\keys\\sign.key", "link.key",
                             "hard.key", "keys\\sign.key@member"}) {
        EXPECT_FALSE(client.Open(path, FileMode::Read, kShareNone).IsOpen()) << path;
        // A write open has to be refused before the file is touched, or the key would be emptied
        // even though the client gets no handle. The check for SECRET below covers this.
        EXPECT_FALSE(client.Open(path, FileMode::Write, kShareNone).IsOpen()) << path;
    }
    client.Rename("keys\\sign.key", "stolen.key");
    // The target of a rename counts as well as its source: other.txt must not replace the key.
    client.Rename("other.txt", "keys\\sign.key");
    client.Delete("keys\\sign.key");
    EXPECT_EQ(TempFolder::Read(folder_ / "keys/sign.key"), "SECRET");
    EXPECT_EQ(TempFolder::Read(folder_ / "other.txt"), "other");

    // Nor can a client put a key of its own where the master will look for one.
    ProgramSettings.Set("DocSignKeyFile", "keys\\new.key");
    // There is no file at this path yet, so only the name in the setting can tell the master to
    // refuse it.
    EXPECT_FALSE(client.Open("keys\\new.key", FileMode::Write, kShareNone).IsOpen());
    EXPECT_FALSE(TempFolder::Exists(folder_ / "keys/new.key"));

    // The refusal covers the key and not its folder: the file next to it is served.
    FileOpenResult public_key = client.Open("keys\\public.pem", FileMode::Read, kShareNone);
    EXPECT_TRUE(public_key.IsOpen());
    client.Close(public_key.handle);
    ProgramSettings.Set("DocSignKeyFile", nullptr);
}

TEST_F(RemoteFilesTest, TheTunnelDeviceKeyIsNeverServedEitherAtItsDefaultPlaceOrItsSetOne) {
    RemoteFileClient& client = FileSharingClient();
    mkdir((folder_ / "config").c_str(), 0755);
    mkdir((folder_ / "keys").c_str(), 0755);
    TempFolder::Write(folder_ / "config/vte_device.key", "SCALAR");
    TempFolder::Write(folder_ / "keys/device.key", "SCALAR");
    // vte.device_key_file is still unset here, so the path refused is the default one.
    EXPECT_FALSE(client.Open("config\\vte_device.key", FileMode::Read, kShareNone).IsOpen());
    ProgramSettings.Set("vte.device_key_file", "keys\\device.key");
    EXPECT_FALSE(client.Open("keys\\..\\keys\\device.key", FileMode::Read, kShareNone).IsOpen());
    client.Delete("keys\\device.key");
    EXPECT_EQ(TempFolder::Read(folder_ / "keys/device.key"), "SCALAR");
    // The default place is an ordinary file again once the key lives elsewhere.
    FileOpenResult old_place = client.Open("config\\vte_device.key", FileMode::Read, kShareNone);
    EXPECT_TRUE(old_place.IsOpen());
    client.Close(old_place.handle);
    ProgramSettings.Set("vte.device_key_file", nullptr);
}

TEST_F(RemoteFilesTest, MalformedRequestsChangeNothingAndLengthsAreBounded) {
    RemoteFileClient& client = FileSharingClient();
    TempFolder::Write(folder_ / "victim.txt", "keep");
    TempFolder::Write(folder_ / "big.bin", std::string(orvnet::kMaxTransfer + 100, 'b'));
    FileOpenResult victim = client.Open("victim.txt", FileMode::ReadWrite, kShareNone);
    FileOpenResult big = client.Open("big.bin", FileMode::Read, kShareNone);
    ASSERT_TRUE(victim.IsOpen() && big.IsOpen());

    // Two header bytes and 254 of text make a message of 256 bytes with no NUL in it to end the
    // name.
    const std::string unterminated_rename = Packet(OrvnetOp::Rename, {}, std::string(254, 'v'), false);
    // Where a handle is needed it is one that terminal 2 holds, so what fails is the form of the
    // message and not the ownership. Read lacks its third word, the length, and the last request
    // is the code byte 54 (0x36) with no operation after it.
    for (const std::string& request : {
             Packet(OrvnetOp::Write, {victim.handle, 100}, "abc"),  // longer than its data
             Packet(OrvnetOp::Write, {victim.handle, -1}, "abc"),
             Packet(OrvnetOp::Truncate, {victim.handle, -1}),
             Packet(OrvnetOp::Truncate, {victim.handle}),  // short
             Packet(OrvnetOp::Seek, {victim.handle, 0}),
             Packet(OrvnetOp::Unlink, {}, "victim.txt", false),  // no NUL
             Packet(OrvnetOp::Rename, {}, "victim.txt", false),
             unterminated_rename,
             Packet(OrvnetOp::Open, {1, 2}),
             Packet(OrvnetOp::Read, {1, victim.handle}),
             Packet(OrvnetOp::List, {}),
             std::string("\x36", 1),
         }) {
        size_t before = sent.size();
        SendAs(2, 1, request);
        // The router records the request itself, so one more entry in sent means that no reply
        // followed.
        EXPECT_EQ(sent.size(), before + 1) << "answered a malformed request";
    }
    EXPECT_EQ(TempFolder::Read(folder_ / "victim.txt"), "keep");

    // A read never carries more than one transfer's worth; the client asks again for the rest.
    std::vector<char> buffer(orvnet::kMaxTransfer + 200);
    size_t before = sent.size();
    FileIoResult got = client.Read(big.handle, buffer.data(), static_cast<int>(buffer.size()));
    EXPECT_EQ(got.count, orvnet::kMaxTransfer + 100);
    // Two requests and two replies: the first reply carries kMaxTransfer bytes, the second the
    // remaining 100. That one is shorter than the 200 still wanted, which ends the read without a
    // third request.
    ASSERT_EQ(sent.size(), before + 4);
    EXPECT_EQ(sent[before + 1]->payload.size(), size_t{orvnet::kReadReplyHeader + orvnet::kMaxTransfer});
    // Back to the start, so that a full transfer is there to be read. The raw request then asks
    // for 0x7FFFFFFF bytes, and the server cuts the length by itself, without relying on the
    // client to split it.
    client.Seek(big.handle, 0, 0);
    SendAs(2, 1, Packet(OrvnetOp::Read, {77, big.handle, 0x7FFFFFFF}));
    EXPECT_EQ(sent.back()->payload.size(), size_t{orvnet::kReadReplyHeader + orvnet::kMaxTransfer});
    client.Close(victim.handle);
    client.Close(big.handle);
}

TEST_F(RemoteFilesTest, RepliesAreMatchedByIdAndTakenFromTheMasterOnly) {
    RemoteFileClient& client = FileSharingClient();
    PendingRequest first, second;
    char small[4] = {'-', '-', '-', '-'};
    char guarded[8] = {};
    client.NewPendingRequest(first);
    client.NewPendingRequest(second);
    // The buffer has four bytes but the request offers only two; the dashes behind them show
    // whether a reply writes too far.
    first.buffer = small;
    first.capacity = 2;
    second.buffer = guarded;
    second.capacity = 8;
    EXPECT_EQ(second.id, first.id + 1);

    // Another terminal cannot answer for the master.
    SendAs(3, 2, Packet(OrvnetOp::ReadReply, {second.id, 3, 0}, "bad"));
    EXPECT_FALSE(second.done);
    // Replies come in any order; a reply never writes more than the caller asked for.
    SendAs(1, 2, Packet(OrvnetOp::ReadReply, {second.id, 0, 0}));
    // The reply carries 100 bytes for a request with a capacity of 2, so two are copied and result
    // becomes 2, not 100.
    SendAs(1, 2, Packet(OrvnetOp::ReadReply, {first.id, 100, 0}, std::string(100, 'x')));
    // No pending request has the id 999, so this reply changes nothing.
    SendAs(1, 2, Packet(OrvnetOp::ReadReply, {999, 1, 0}, "z"));
    EXPECT_TRUE(first.done);
    EXPECT_TRUE(second.done);
    EXPECT_EQ(first.result, 2);
    EXPECT_EQ(std::string(small, 4), "xx--");
    EXPECT_EQ(second.result, 0);
    // Both records are done already, so these calls return at once and remove them, here in the
    // reverse of the order they were made.
    client.WaitReply("READ", "", second);
    client.WaitReply("READ", "", first);
    EXPECT_EQ(client.PendingCount(), 0);
}

TEST_F(RemoteFilesTest, WaitsNestedThroughTheSchedulerCompleteInEitherOrder) {
    TempFolder::Write(folder_ / "inner.txt", "inner");
    TempFolder::Write(folder_ / "outer.txt", "outer");
    DeliverInPasses();
    // While the outer open waits, another process opens a file and waits in its turn; the outer
    // reply arrives during the inner wait.
    struct Inner {
        FileOpenResult result;
        bool started = false;
    } inner;
    auto run_inner = [](void* context) {
        auto* state = static_cast<Inner*>(context);
        if (state->started) return false;
        // Set before Open, because the wait inside Open runs the scheduler, which can call this
        // process again. Without the flag each wait would start another open inside itself.
        state->started = true;
        state->result = FileSharingClient().Open("inner.txt", FileMode::Read, kShareNone);
        return true;
    };
    // The same flags as the fixture's delivery process, which let it run while the outer Open is
    // waiting.
    RegisterProcess("inner open", run_inner, &inner, kRunsWhenRestricted | kIdleProcess);
    FileOpenResult outer = FileSharingClient().Open("outer.txt", FileMode::Read, kShareNone);
    // The scheduler holds a pointer to a local variable, so the process has to go before the
    // function ends.
    UnregisterProcess(run_inner, &inner);
    ASSERT_TRUE(inner.started);
    EXPECT_TRUE(outer.IsOpen());
    EXPECT_TRUE(inner.result.IsOpen());
    EXPECT_EQ(outer.size, 5);
    // Different handles show that neither wait took the other's reply.
    EXPECT_NE(outer.handle, inner.result.handle);
    EXPECT_EQ(FileSharingClient().PendingCount(), 0);
    // With queued delivery a close is still under way when the call returns. The passes below
    // deliver one message each and have to run before the server's count can reach 0.
    FileSharingClient().Close(outer.handle);
    FileSharingClient().Close(inner.result.handle);
    // The closes travel too.
    for (int pass = 0; pass < 4; ++pass) RunScheduler(0, false, Restriction::Unrestricted, "test");
    EXPECT_EQ(FileSharingServer().OpenCount(2), 0);
}

TEST_F(RemoteFilesTest, ASilentMasterEndsTheProgramAfterThirtySeconds) {
    // Runs in a child process, since the client ends the program when no answer comes. With
    // delivering off the request is recorded and goes nowhere, and the fake clock stands in for
    // the thirty seconds. Should Open return after all, exit code 0 differs from the expected 1.
    EXPECT_EXIT(
        {
            FakeClock clock;
            delivering = false;
            (void)FileSharingClient().Open("files\\a.txt", FileMode::Read, kShareNone);
            std::exit(0);
        },
        testing::ExitedWithCode(1), "");
}

TEST_F(RemoteFilesTest, TheMasterSendsItsTerminalFileSet) {
    mkdir((folder_ / "config").c_str(), 0755);
    // One data message holds up to 1057 bytes: the program fills exactly one, with no empty one
    // after it, and the installer needs a second for its last byte.
    const std::string program(1057, 'p'), installer(1058, 'i');
    TempFolder::Write(folder_ / "orvanto.exe", program);
    TempFolder::Write(folder_ / "config/orvtsc00.exe", installer);
    TempFolder::Write(folder_ / "config/orvtsc00.100", "");
    // The router delivers the master's messages to terminal 3 in this process too, so these codes
    // get handlers that do nothing.
    RegisterNetHandler(NetCode::BootloadCommand, true, [] {});
    RegisterNetHandler(NetCode::BootloadData, true, [] {});
    SendAs(3, 1, std::string("\x37", 1));
    UnregisterNetHandler(NetCode::BootloadCommand);
    UnregisterNetHandler(NetCode::BootloadData);

    std::vector<std::string> seen;
    std::string data;
    // Entry 0 is the request from terminal 3 itself.
    for (size_t i = 1; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i]->destination, 3);
        std::string bytes = Text(*sent[i]);
        if (bytes[0] == 57) {
            seen.push_back("data " + std::to_string(bytes.size() - 1));
            data += bytes.substr(1);
        } else {
            // Any other message is a command: its number in the second byte, then text with its
            // NUL. In the list below 1 goes with a folder, 2 with a file whose data follows, and 3
            // with the end. The empty file has a command but no data.
            seen.push_back(std::to_string(bytes[1]) + " " + bytes.substr(2));
        }
    }
    EXPECT_EQ(seen, (std::vector<std::string>{Nul("1 config"), Nul("2 orvanto.exe"), "data 1057",
                                              Nul("2 config\\orvtsc00.exe"), "data 1057", "data 1",
                                              Nul("2 config\\orvtsc00.100"), Nul("3 The End")}));
    EXPECT_EQ(data, program + installer);
    // Code, command number, the seven characters of "The End" and the NUL make 10 bytes.
    EXPECT_EQ(sent.back()->payload.size(), 10u);
}

// The child reports through its exit code, 0 if all steps held and 3 if one failed. The first line
// is 11 bytes long, so the append stream starts at position 11; with the second line the file has
// 18, and seeking -7 from the end leads to 11 again.
TEST_F(RemoteFilesTest, StreamsOfAFileSharingClientWorkOnTheMaster) {
    // The client mode cannot be switched off again, so it runs in a child process.
    EXPECT_EXIT(
        {
            FakeClock clock;  // a lost reply fails at once
            StartFileSharingClient();
            FileStream out("notes.txt", FileMode::Write);
            bool ok = out.Write("first line\n") && out.Close();
            FileStream more("notes.txt", FileMode::Append);
            ok = ok && more.Position() == 11 && more.Write("second\n") && more.Close();
            FileStream in("notes.txt", FileMode::Read);
            char text[64] = {};
            ok = ok && in.Seek(-7, FileStream::kFromEnd) && in.Position() == 11 && in.Read(text, 63) == 7;
            ok = ok && std::string(text) == "second\n" && in.Close();
            ok = ok && TempFolder::Read(folder_ / "notes.txt") == "first line\nsecond\n";
            ok = ok && FileSharingServer().OpenCount(2) == 0;
            std::exit(ok ? 0 : 3);
        },
        testing::ExitedWithCode(0), "");
}
