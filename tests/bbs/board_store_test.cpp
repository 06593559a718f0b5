// The board's store: what is recorded reads back whole; a message's reading
// and replacement are told once however many programs tell them; many
// programs writing at once lose and duplicate nothing; every text is
// bounded; the log of the history is taken in once; and a database that
// is locked, full, read-only, damaged or newer says so and keeps what it
// holds.
#include "bbs/board_store.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bbs/store_rows.h"
#include "runtime/sqlite.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace quill {

namespace {

std::string FixturePath(const std::string& name) { return std::string(BBS_FIXTURES) + "/" + name; }
// The messages of the fixture's log, which was made with the program's
// --send and --watch (messages read, read while no program looked,
// replaced, not sent), a line torn and glued to the next, and a line that
// is no entry.
constexpr std::size_t FixtureMessages = 9;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

NewMessage Delivery(int node, SendResult result = SendResult::Sent, std::int64_t delivered_ns = 0) {
    NewMessage message;
    message.Sent.Node = node;
    message.Sent.Caller = "J\xC3\xBCrgen Brandt";
    message.Sent.Lines = {"The board goes down at ten tonight.", ""};
    message.Sent.Result = result;
    message.Sent.Via = "shell";
    if (result == SendResult::NotSent)
        message.Sent.Reason = "/srv/bbs/CONFIG.RA not found";
    else
        message.Sent.Path = "/srv/bbs/msg/NODE" + std::to_string(node) + ".RA";
    if (result != SendResult::NotSent) message.Bytes = "\x0C\r\nnode " + std::to_string(node) + "\r\n\x1A";
    message.DeliveredNs = delivered_ns;
    return message;
}

// Records one message and gives its id.
std::string RecordOne(BoardStore& store, NewMessage message) {
    std::vector<NewMessage> batch{std::move(message)};
    EXPECT_EQ(store.Record(batch), StoreProblem::None);
    return batch[0].Sent.Id;
}

SentMessage Found(BoardStore& store, const std::string& id) {
    StoreAnswer<std::optional<SentMessage>> found = store.Find(id);
    EXPECT_TRUE(found.Ok());
    return found.Answer.value_or(SentMessage{});
}

std::vector<std::string> IdsOf(const std::vector<SentMessage>& messages) {
    std::vector<std::string> ids;
    for (const SentMessage& message : messages) ids.push_back(message.Sent.Id);
    return ids;
}

// The newest as a reader that prints them takes them, one at a time;
// they must be Newest's, in its order.
void ExpectEachNewestAsNewest(BoardStore& store, std::size_t count) {
    std::vector<std::string> each;
    ASSERT_EQ(store.EachNewest(count, [&](const SentMessage& message) { each.push_back(message.Sent.Id); }),
              StoreProblem::None);
    EXPECT_EQ(each, IdsOf(store.Newest(count).Answer)) << count;
}

void ExpectSameEvent(const std::optional<EventEntry>& got, const std::optional<EventEntry>& want, const std::string& what) {
    ASSERT_EQ(got.has_value(), want.has_value()) << what;
    if (!got) return;
    EXPECT_EQ(got->Id, want->Id) << what;
    EXPECT_EQ(got->Time, want->Time) << what;
    EXPECT_EQ(got->UnixTime, want->UnixTime) << what;
    EXPECT_EQ(got->Event, want->Event) << what;
}

void ExpectSameMessage(const SentMessage& got, const SentMessage& want) {
    const SentEntry &a = got.Sent, &b = want.Sent;
    EXPECT_EQ(a.Id, b.Id);
    EXPECT_EQ(a.Time, b.Time) << b.Id;
    EXPECT_EQ(a.UnixTime, b.UnixTime) << b.Id;
    EXPECT_EQ(a.Node, b.Node) << b.Id;
    EXPECT_EQ(a.Caller, b.Caller) << b.Id;
    EXPECT_EQ(a.Lines, b.Lines) << b.Id;
    EXPECT_EQ(a.Result, b.Result) << b.Id;
    EXPECT_EQ(a.Reason, b.Reason) << b.Id;
    EXPECT_EQ(a.Via, b.Via) << b.Id;
    EXPECT_EQ(a.Path, b.Path) << b.Id;
    ExpectSameEvent(got.Read, want.Read, b.Id + " read");
    ExpectSameEvent(got.Replaced, want.Replaced, b.Id + " replaced");
}

StoreOptions At(const std::string& path, const std::string& log = "") {
    StoreOptions options;
    options.Path = path;
    options.ImportLog = log;
    return options;
}

// A store in a fresh state directory.
struct Place {
    TempDir Dir;
    std::string Path = Dir.File("state/board.db");
    StoreOptions Options(const std::string& log = "") const { return At(Path, log); }
};

// Children that wait at a gate until all are started, then run at once.
class AtOnce {
public:
    AtOnce() {
        if (::pipe(gate_) != 0) throw std::runtime_error("no pipe");
    }
    // The child's work gives its exit status.
    void Start(const std::function<int()>& work) {
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(gate_[1]);
            char byte;
            while (::read(gate_[0], &byte, 1) < 0 && errno == EINTR) {
            }
            ::_exit(work());
        }
        children_.push_back(child);
    }
    // Opens the gate; each child's exit status (-1: ended by a signal).
    std::vector<int> Finish() {
        ::close(gate_[0]);
        ::close(gate_[1]);
        std::vector<int> statuses;
        for (pid_t child : children_) {
            int status = 0;
            ::waitpid(child, &status, 0);
            statuses.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        }
        return statuses;
    }

private:
    int gate_[2];
    std::vector<pid_t> children_;
};

std::string ProblemName(StoreProblem problem) { return std::to_string(static_cast<int>(problem)); }

}  // namespace

// Every field of an attempt comes back as it was recorded, with the bytes
// its file was given, by id and among the newest, oldest first.
TEST(BoardStore, RecordsAndReadsBackWhole) {
    Place place;
    BoardStore store(place.Options());
    std::vector<NewMessage> batch{Delivery(1), Delivery(2, SendResult::NotSent), Delivery(3)};
    // Lines come back as they were, whatever they hold, none and one empty
    // line apart.
    batch[0].Sent.Lines = {"a\\nb", "two\nlines", "", "end\\", "\\\\n"};
    batch[1].Sent.Lines = {};
    batch[2].Sent.Lines = {""};
    batch[2].Sent.Caller.reset();
    batch[2].Sent.Id = "chosen";
    batch[2].Sent.Time = "2026-12-25T07:15:30+01:00";
    batch[2].Sent.UnixTime = 1798179330;
    ASSERT_EQ(store.Record(batch), StoreProblem::None);
    EXPECT_EQ(batch[1].Sent.Id.size(), 16u) << "a new id for each";
    EXPECT_NE(batch[0].Sent.Id, batch[1].Sent.Id);
    EXPECT_TRUE(ParseIsoTime(batch[0].Sent.Time)) << batch[0].Sent.Time;
    EXPECT_EQ(batch[2].Sent.Id, "chosen");

    StoreAnswer<std::vector<SentMessage>> newest = store.Newest(1000);
    ASSERT_TRUE(newest.Ok());
    ASSERT_EQ(newest.Answer.size(), 3u);
    for (std::size_t i = 0; i < batch.size(); ++i) ExpectSameMessage(newest.Answer[i], {batch[i].Sent, {}, {}});
    EXPECT_EQ(IdsOf(store.Newest(2).Answer), (std::vector<std::string>{batch[1].Sent.Id, "chosen"}));
    for (std::size_t count : {0, 1, 2, 3, 1000}) ExpectEachNewestAsNewest(store, count);
    ExpectSameMessage(Found(store, "chosen"), {batch[2].Sent, {}, {}});
    EXPECT_FALSE(store.Find("none such").Answer);

    EXPECT_EQ(store.Bytes(batch[0].Sent.Id).Answer, batch[0].Bytes);
    EXPECT_FALSE(store.Bytes(batch[1].Sent.Id).Answer) << "nothing was written";
    EXPECT_EQ(IdsOf(store.Waiting().Answer), (std::vector<std::string>{batch[0].Sent.Id, "chosen"}));

    // Another program opening the same database sees the same.
    BoardStore other(place.Options());
    EXPECT_EQ(IdsOf(other.Newest(1000).Answer), IdsOf(newest.Answer));
}

// A delivery to a node settles the message that waited there: replaced
// when its file was still there, read at a time nobody knows when it was
// gone; an attempt that wrote nothing settles nothing.
TEST(BoardStore, EachDeliverySettlesTheOneBefore) {
    Place place;
    BoardStore store(place.Options());
    const std::string first = RecordOne(store, Delivery(3));
    NewMessage replacing = Delivery(3, SendResult::ReplacedUnseen);
    replacing.Sent.Time = "2026-12-25T08:00:00+01:00";
    replacing.Sent.UnixTime = 1798182000;
    const std::string second = RecordOne(store, replacing);
    const SentMessage replaced = Found(store, first);
    ASSERT_TRUE(replaced.Replaced);
    EXPECT_EQ(replaced.Replaced->Time, "2026-12-25T08:00:00+01:00");
    EXPECT_EQ(replaced.Replaced->UnixTime, 1798182000);
    EXPECT_FALSE(replaced.Read);

    RecordOne(store, Delivery(3, SendResult::NotSent));
    EXPECT_EQ(IdsOf(store.Waiting().Answer), std::vector<std::string>{second});

    RecordOne(store, Delivery(4));
    EXPECT_TRUE(Found(store, second).Waiting()) << "another node's message settles nothing here";
    const std::string third = RecordOne(store, Delivery(3));
    const SentMessage read = Found(store, second);
    ASSERT_TRUE(read.Read);
    EXPECT_FALSE(read.Read->Time) << "its file was gone: read, nobody knows when";
    std::vector<SentMessage> waiting = store.Waiting().Answer;
    ASSERT_EQ(waiting.size(), 2u);
    EXPECT_EQ(waiting[0].Sent.Id, third);
    EXPECT_EQ(waiting[1].Sent.Node, 4);
}

// Two programs write node 5's file at nearly the same moment, and the
// later write is recorded first: the earlier message is the one replaced.
TEST(BoardStore, AWriteRecordedLateIsSettledByTheOneAfterIt) {
    Place place;
    BoardStore store(place.Options());
    const std::string later = RecordOne(store, Delivery(5, SendResult::ReplacedUnseen, 2'000'000'000));
    const std::string earlier = RecordOne(store, Delivery(5, SendResult::Sent, 1'000'000'000));
    EXPECT_TRUE(Found(store, earlier).Replaced);
    EXPECT_TRUE(Found(store, later).Waiting());
    EXPECT_EQ(IdsOf(store.Waiting().Answer), std::vector<std::string>{later});
}

// A reading or a replacement is recorded by the first to tell it; later
// tellers learn it was told already, and its first time stays.
TEST(BoardStore, AMessagesFateIsRecordedOnce) {
    Place place;
    BoardStore store(place.Options());
    const std::string id = RecordOne(store, Delivery(2));
    const EventEntry read{id, "2026-12-25T07:19:02+01:00", 1798179542, MessageEvent::Read};
    EXPECT_EQ(store.Mark(read).Answer, BoardStore::Marked::First);
    EXPECT_EQ(store.Mark({id, "2026-12-25T07:30:00+01:00", 1798180200, MessageEvent::Read}).Answer,
              BoardStore::Marked::Already);
    EXPECT_EQ(store.Mark({"none such", std::nullopt, 0, MessageEvent::Read}).Answer, BoardStore::Marked::Unknown);
    ExpectSameEvent(Found(store, id).Read, read, "the first time stays");
    EXPECT_TRUE(store.Waiting().Answer.empty());

    const std::string unseen = RecordOne(store, Delivery(6));
    EXPECT_EQ(store.Mark({unseen, std::nullopt, 0, MessageEvent::Read}).Answer, BoardStore::Marked::First);
    const SentMessage found = Found(store, unseen);
    ASSERT_TRUE(found.Read);
    EXPECT_FALSE(found.Read->Time) << "read while no program looked";
}

// Two programs following the board see the same files go: each message
// gets one reading, told first by one of them.
TEST(BoardStore, TwoFollowersAndOneReadGiveOneReading) {
    Place place;
    std::vector<std::string> ids;
    {
        BoardStore store(place.Options());
        for (int node = 1; node <= 50; ++node) ids.push_back(RecordOne(store, Delivery(node)));
    }
    TempDir counts;
    AtOnce followers;
    for (int follower = 0; follower < 2; ++follower)
        followers.Start([&, follower] {
            BoardStore store(place.Options());
            int first = 0;
            for (const std::string& id : ids) {
                StoreAnswer<BoardStore::Marked> marked = store.Mark({id, IsoTime(std::chrono::system_clock::now()), 0, MessageEvent::Read});
                if (!marked.Ok()) return 1;
                first += marked.Answer == BoardStore::Marked::First;
            }
            counts.Write(std::to_string(follower), std::to_string(first));
            return 0;
        });
    ASSERT_EQ(followers.Finish(), std::vector<int>(2, 0));
    EXPECT_EQ(std::stoi(counts.Read("0")) + std::stoi(counts.Read("1")), 50);
    BoardStore store(place.Options());
    for (const SentMessage& message : store.Newest(1000).Answer) EXPECT_TRUE(message.Read) << message.Sent.Id;
}

// Ten programs sending 200 messages each at once, to the same few nodes:
// every message is there once, each settled at most once, and no node has
// more than its one waiting message.
TEST(BoardStore, TenSendersAtOnceLoseNoneAndDuplicateNone) {
    Place place;
    ASSERT_EQ(BoardStore(place.Options()).Open(), StoreProblem::None);
    constexpr int Senders = 10, Each = 200, Nodes = 5;
    AtOnce senders;
    for (int sender = 0; sender < Senders; ++sender)
        senders.Start([&, sender] {
            BoardStore store(place.Options());
            for (int i = 0; i < Each; ++i) {
                NewMessage message = Delivery(1 + (sender + i) % Nodes, i % 2 ? SendResult::ReplacedUnseen : SendResult::Sent);
                message.Sent.Id = std::to_string(sender) + "-" + std::to_string(i);
                std::vector<NewMessage> batch{message};
                if (store.Record(batch) != StoreProblem::None) return 1;
            }
            return 0;
        });
    ASSERT_EQ(senders.Finish(), std::vector<int>(Senders, 0)) << "every record went in";

    BoardStore store(place.Options());
    const std::vector<SentMessage> all = store.Newest(10 * Senders * Each).Answer;
    ASSERT_EQ(all.size(), std::size_t{Senders * Each});
    std::set<std::string> ids;
    for (const SentMessage& message : all) ids.insert(message.Sent.Id);
    EXPECT_EQ(ids.size(), all.size());
    for (int sender = 0; sender < Senders; ++sender)
        for (int i = 0; i < Each; ++i) EXPECT_TRUE(ids.count(std::to_string(sender) + "-" + std::to_string(i)));
    std::map<int, int> open;
    for (const SentMessage& message : all) {
        EXPECT_FALSE(message.Read && message.Replaced) << message.Sent.Id;
        if (message.Waiting()) ++open[message.Sent.Node];
    }
    for (const auto& [node, count] : open) EXPECT_EQ(count, 1) << "node " << node;
    EXPECT_EQ(store.Waiting().Answer.size(), open.size());
}

// A follower asks what changed since its last look: messages recorded,
// read or replaced by any program, each as it is now.
TEST(BoardStore, AFollowerLearnsWhatChanged) {
    Place place;
    BoardStore store(place.Options());
    RecordOne(store, Delivery(1));
    const std::int64_t mark = store.ChangeMark().Answer;
    EXPECT_TRUE(store.ChangedSince(mark).Answer.Messages.empty());

    BoardStore other(place.Options());
    const std::string two = RecordOne(other, Delivery(2));
    const std::string replacing = RecordOne(other, Delivery(2, SendResult::ReplacedUnseen));
    BoardStore::Changes changes = store.ChangedSince(mark).Answer;
    ASSERT_EQ(IdsOf(changes.Messages), (std::vector<std::string>{two, replacing}));
    EXPECT_TRUE(changes.Messages[0].Replaced);

    ASSERT_EQ(other.Mark({replacing, std::nullopt, 0, MessageEvent::Read}).Answer, BoardStore::Marked::First);
    other.Mark({replacing, std::nullopt, 0, MessageEvent::Read});  // told again: no change
    BoardStore::Changes next = store.ChangedSince(changes.Mark).Answer;
    ASSERT_EQ(IdsOf(next.Messages), std::vector<std::string>{replacing});
    EXPECT_TRUE(next.Messages[0].Read);
    EXPECT_TRUE(store.ChangedSince(next.Mark).Answer.Messages.empty());
}

// No text is stored longer than its bound, counted in characters: the
// editor's 700 lines of 255, a name as long as the status record's.
TEST(BoardStore, EveryTextIsBounded) {
    Place place;
    BoardStore store(place.Options());
    NewMessage huge = Delivery(7);
    std::string wide;
    for (int i = 0; i < 300; ++i) wide += "\xC3\xBC";  // ü, two bytes each
    huge.Sent.Lines.assign(5000, wide);
    huge.Sent.Caller = wide;
    huge.Sent.Via = std::string(1000, 'v');
    huge.Sent.Path = std::string(100'000, 'p');
    huge.Sent.Reason = std::string(100'000, 'r');
    huge.Bytes = std::string(StoredBytesMost() + 1, 'b');
    const std::string id = RecordOne(store, huge);
    const SentEntry stored = Found(store, id).Sent;
    ASSERT_EQ(stored.Lines.size(), StoredLines);
    EXPECT_EQ(stored.Lines[0], wide.substr(0, 2 * StoredLineChars));
    EXPECT_EQ(stored.Caller, wide.substr(0, 2 * StoredNameChars));
    EXPECT_EQ(stored.Via.size(), StoredViaChars);
    EXPECT_EQ(stored.Path.size(), StoredPathChars);
    EXPECT_EQ(stored.Reason.size(), StoredReasonChars);
    EXPECT_FALSE(store.Bytes(id).Answer) << "bytes past a whole message's are none of its";

    NewMessage whole = Delivery(8);
    whole.Bytes = std::string(StoredBytesMost(), 'b');
    EXPECT_EQ(store.Bytes(RecordOne(store, whole)).Answer, whole.Bytes);
}

// The bytes of a file are kept once, however many messages were given
// them; old messages can be forgotten, a few thousand a call, never one
// that still waits, and bytes no message was given any more go with them.
TEST(BoardStore, ForgetsOldMessagesButNotThoseThatWait) {
    Place place;
    BoardStore store(place.Options());
    auto sent_at = [](int node, std::int64_t unix) {
        NewMessage message = Delivery(node);
        message.Sent.Time = "then";
        message.Sent.UnixTime = unix;
        return message;
    };
    auto files = [&] {
        sql::Database raw(place.Path, SQLITE_OPEN_READONLY);
        sql::Statement count = raw.Prepare("SELECT count(*) FROM message_files");
        return count.Step() ? count.Int(0) : -1;
    };
    std::vector<NewMessage> to_all(20, sent_at(1, 100));
    for (std::size_t i = 0; i < to_all.size(); ++i) to_all[i].Sent.Node = static_cast<int>(10 + i);
    ASSERT_EQ(store.Record(to_all), StoreProblem::None);
    EXPECT_EQ(files(), 1) << "one text to twenty nodes";
    for (const NewMessage& message : to_all) store.Mark({message.Sent.Id, std::nullopt, 0, MessageEvent::Read});
    const std::string old_read = RecordOne(store, sent_at(1, 100));
    store.Mark({old_read, std::nullopt, 0, MessageEvent::Read});
    const std::string old_waiting = RecordOne(store, sent_at(2, 100));
    const std::string recent = RecordOne(store, sent_at(1, 5000));
    EXPECT_EQ(files(), 2) << "the same text another day";

    ASSERT_EQ(store.Forget(1000).Answer, 21);
    EXPECT_EQ(IdsOf(store.Newest(100).Answer), (std::vector<std::string>{old_waiting, recent}));
    ExpectEachNewestAsNewest(store, 2);  // across the rows forgotten between them
    EXPECT_EQ(store.Bytes(recent).Answer, Delivery(1).Bytes) << "still given to one kept";
    EXPECT_EQ(files(), 2);
    store.Mark({old_waiting, std::nullopt, 0, MessageEvent::Read});
    ASSERT_EQ(store.Forget(1000).Answer, 1);
    EXPECT_EQ(files(), 1);
}

// A sign-in made by one process holds in another; it expires, is closed,
// and the oldest go past the most kept; the database holds no value that
// would sign anybody in.
TEST(BoardStore, SessionsAreSharedAndKeptAsDigests) {
    Place place;
    BoardStore server(place.Options()), other(place.Options());
    const std::string value = "4f1c2d9e8b7a6f5e4d3c2b1a09f8e7d6c5b4a3928170f6e5d4c3b2a190817263";
    ASSERT_EQ(server.OpenSession(value, 1000, 60, 16), StoreProblem::None);
    EXPECT_TRUE(other.SessionOpen(value, 1059).Answer);
    EXPECT_FALSE(other.SessionOpen(value, 1060).Answer) << "expired";
    EXPECT_FALSE(other.SessionOpen("guess", 1000).Answer);
    ASSERT_EQ(other.CloseSession(value), StoreProblem::None);
    EXPECT_FALSE(server.SessionOpen(value, 1001).Answer);

    for (int i = 0; i < 5; ++i) server.OpenSession("s" + std::to_string(i), 2000 + i, 60, 3);
    std::vector<bool> open;
    for (int i = 0; i < 5; ++i) open.push_back(other.SessionOpen("s" + std::to_string(i), 2010).Answer);
    EXPECT_EQ(open, (std::vector<bool>{false, false, true, true, true}));

    server.OpenSession(value, 3000, 60, 16);
    const std::string files = ReadFile(place.Path) + ReadFile(place.Path + "-wal");
    EXPECT_EQ(files.find(value), std::string::npos);
}

// A sign-in link that one program made signs in once on the server, on
// the host its link names and before it expires; a used or expired code
// is told apart from a guess, the oldest go past the most kept, and the
// database holds no code.
TEST(BoardStore, SignInCodesSignInOnceOnTheirHostBeforeTheyExpire) {
    Place place;
    BoardStore maker(place.Options()), server(place.Options());
    const std::string code = "k7q2m9x4p8w3r6t5y1z0ab";
    const std::string host = "bbs.example.org";
    ASSERT_EQ(maker.OpenSignInCode(code, host, 1000, 600, 8), StoreProblem::None);
    const std::pair<std::string, SignInCode> taken[] = {
        {"localhost", SignInCode::OtherHost},  // and still good where it belongs
        {host, SignInCode::Good},
        {host, SignInCode::Used},
        {"localhost", SignInCode::Used},
    };
    for (const auto& [under, answer] : taken) EXPECT_EQ(server.TakeSignInCode(code, under, 1001).Answer, answer) << under;
    EXPECT_EQ(server.TakeSignInCode("k7q2m9x4p8w3r6t5y1z0ac", host, 1001).Answer, SignInCode::Unknown);

    maker.OpenSignInCode("late", host, 1000, 600, 8);
    EXPECT_EQ(server.TakeSignInCode("late", host, 1600).Answer, SignInCode::Expired);

    for (int i = 0; i < 5; ++i) maker.OpenSignInCode("c" + std::to_string(i), host, 2000 + i, 600, 3);
    std::vector<SignInCode> kept;
    for (int i = 0; i < 5; ++i) kept.push_back(server.TakeSignInCode("c" + std::to_string(i), host, 2010).Answer);
    EXPECT_EQ(kept, (std::vector<SignInCode>{SignInCode::Unknown, SignInCode::Unknown, SignInCode::Good, SignInCode::Good,
                                             SignInCode::Good}));

    // A day past its time a code is forgotten at the next one's making.
    maker.OpenSignInCode("old", host, 10'000, 600, 8);
    maker.OpenSignInCode("new", host, 10'000 + 600 + 24 * 60 * 60, 600, 8);
    EXPECT_EQ(server.TakeSignInCode("old", host, 100'000).Answer, SignInCode::Unknown);

    const std::string files = ReadFile(place.Path) + ReadFile(place.Path + "-wal");
    EXPECT_EQ(files.find(code), std::string::npos);
}

// Programs that open one link at once: one of them is signed in.
TEST(BoardStore, ASignInCodeTakenByManyAtOnceSignsInOne) {
    Place place;
    ASSERT_EQ(BoardStore(place.Options()).OpenSignInCode("once", "h", 1000, 600, 8), StoreProblem::None);
    AtOnce takers;
    for (int i = 0; i < 6; ++i)
        takers.Start([&] {
            StoreOptions options = place.Options();
            options.WaitMs = 5000;  // a loaded machine's turns
            return static_cast<int>(BoardStore(options).TakeSignInCode("once", "h", 1001).Answer);
        });
    std::vector<int> answers = takers.Finish();
    std::sort(answers.begin(), answers.end());
    const int good = static_cast<int>(SignInCode::Good), used = static_cast<int>(SignInCode::Used);
    EXPECT_EQ(answers, (std::vector<int>{good, used, used, used, used, used}));
}

// A database of the first version is taken to this one's schema with
// what it holds, and then takes sign-in codes.
TEST(BoardStore, AnOlderDatabaseIsBroughtUpToDateWithWhatItHolds) {
    Place place;
    ASSERT_EQ(BoardStore(place.Options()).Open(), StoreProblem::None);  // the directory, made as the store makes it
    ::unlink(place.Path.c_str());
    {
        sql::Database first(place.Path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        first.Execute(store::Migrations()[0]);
        first.Execute("INSERT INTO messages (id, time, unix_time, delivered_ns, node, result, reason, via, path, changed) "
                      "VALUES ('m1', '2026-12-25T10:00:00+01:00', 1798189200, 0, 3, 0, '', 'shell', '/msg/NODE3.RA', 1)");
        first.Pragma("user_version = 1");
    }
    BoardStore store(place.Options());
    EXPECT_EQ(store.Facts().Answer.Version, static_cast<int>(store::Migrations().size()));
    EXPECT_EQ(IdsOf(store.Newest(10).Answer), std::vector<std::string>{"m1"});
    ASSERT_EQ(store.OpenSignInCode("code", "h", 1000, 600, 8), StoreProblem::None);
    EXPECT_EQ(store.TakeSignInCode("code", "h", 1001).Answer, SignInCode::Good);
}

// A new database is the user's alone, unless its directory is a shared
// one (setgid): then its group's too, and of the directory's group.
TEST(BoardStore, ANewDatabaseIsPrivateOrOpenToTheSharedGroup) {
    Place place;
    ASSERT_EQ(BoardStore(place.Options()).Open(), StoreProblem::None);
    struct stat info {};
    ASSERT_EQ(::stat(place.Path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    TempDir shared;
    const gid_t group = ::getegid() == 0 ? 4242 : ::getegid();
    ASSERT_EQ(::chown(shared.Path.c_str(), static_cast<uid_t>(-1), group), 0);
    ASSERT_EQ(::chmod(shared.Path.c_str(), 02770), 0);
    const std::string path = shared.File("board.db");
    BoardStore store(At(path));
    RecordOne(store, Delivery(1));
    sql::Database holder(path, SQLITE_OPEN_READWRITE);
    sql::Transaction held(holder);
    RecordOne(store, Delivery(2));  // set aside beside it
    for (const std::string& file : {path, path + "-wal", path + "-shm", path + "-pending"}) {
        ASSERT_EQ(::stat(file.c_str(), &info), 0) << file;
        EXPECT_EQ(info.st_mode & 0777, 0660u) << file;
        EXPECT_EQ(info.st_gid, group) << file;
    }
}

// A log written by the program before it had a database: taken in at the
// first open, its messages then read back from the store as --history
// --json printed them from the log, field for field; the log left renamed
// beside it, and never taken in twice.
TEST(BoardStore, TheHistoryLogIsImportedOnceAsItsReadersSawIt) {
    Place place;
    const std::string log = place.Dir.File("state/sent.jsonl");
    std::filesystem::create_directories(place.Dir.File("state"));
    std::filesystem::copy_file(FixturePath("sent.jsonl"), log);

    BoardStore store(place.Options(log));
    ASSERT_EQ(store.Open(), StoreProblem::None);
    ASSERT_TRUE(store.Imported());
    EXPECT_EQ(store.Imported()->Messages, FixtureMessages);
    EXPECT_EQ(store.Imported()->Damaged, 2u) << "the torn line and the line that is no entry";
    EXPECT_EQ(store.Imported()->KeptAs, std::vector<std::string>{log + ".imported"});
    EXPECT_EQ(ImportNotice(*store.Imported()), "sent.jsonl taken into board.db: 9 messages, 2 damaged lines skipped");
    EXPECT_FALSE(std::filesystem::exists(log));
    EXPECT_EQ(ReadFile(log + ".imported"), ReadFile(FixturePath("sent.jsonl")));

    const std::vector<SentMessage> after = store.Newest(1000).Answer;
    ASSERT_EQ(after.size(), FixtureMessages);
    std::istringstream printed(ReadFile(FixturePath("sent-history.json")));
    for (const SentMessage& message : after) {
        std::string line;
        std::getline(printed, line);
        EXPECT_EQ(nlohmann::json::parse(MessageJson(message)), nlohmann::json::parse(line));
        EXPECT_EQ(MessageJson(message), line + "\n") << "in the same order";
    }
    EXPECT_FALSE(store.Bytes(after[0].Sent.Id).Answer) << "the log never held the bytes";

    std::filesystem::copy_file(FixturePath("sent.jsonl"), log);
    BoardStore again(place.Options(log));
    ASSERT_EQ(again.Open(), StoreProblem::None);
    EXPECT_FALSE(again.Imported());
    EXPECT_EQ(again.Newest(1000).Answer.size(), FixtureMessages);
    EXPECT_TRUE(std::filesystem::exists(log)) << "a log after the import is left alone";
}

// Both generations of a log moved aside at its bound are taken in, the
// older first: a reading told in the newer finds its message in the older.
// Lines that are no entry, too long to be one, or an id told twice are
// skipped and counted.
TEST(BoardStore, ImportTakesBothGenerationsAndSkipsWhatIsNoEntry) {
    Place place;
    std::filesystem::create_directories(place.Dir.File("state"));
    const std::string log = place.Dir.File("state/sent.jsonl");
    SentEntry old;
    old.Id = "old";
    old.Time = "2026-12-24T10:00:00+01:00";
    old.UnixTime = *ParseIsoTime(old.Time);
    old.Node = 2;
    old.Lines = {"Merry Christmas"};
    old.Via = "editor";
    old.Path = "/srv/bbs/msg/NODE2.RA";
    SentEntry twice = old;
    twice.Id = "twice";
    std::string long_line = R"({"id":"long","node":1,"lines":[")" + std::string(3 << 20, 'x') + R"("],"result":"sent"})";
    place.Dir.Write("state/sent.jsonl.1", SentLine(old) + SentLine(twice));
    place.Dir.Write("state/sent.jsonl", long_line + "\n" + SentLine(twice) +
                                            EventLine({"old", "2026-12-25T09:00:00+01:00", 0, MessageEvent::Read}));
    BoardStore store(place.Options(log));
    ASSERT_EQ(store.Open(), StoreProblem::None);
    EXPECT_EQ(store.Imported()->Messages, 2u);
    EXPECT_EQ(store.Imported()->Damaged, 2u);
    EXPECT_EQ(store.Imported()->KeptAs, (std::vector<std::string>{log + ".1.imported", log + ".imported"}));
    const std::vector<SentMessage> messages = store.Newest(10).Answer;
    EXPECT_EQ(IdsOf(messages), (std::vector<std::string>{"old", "twice"}));
    ASSERT_TRUE(messages[0].Read);
    EXPECT_EQ(messages[0].Read->Time, "2026-12-25T09:00:00+01:00");
}

// A log that is there but cannot be read makes no database: the log is
// taken in at the next open that can read it, never passed over.
TEST(BoardStore, ALogThatCannotBeReadIsNotPassedOver) {
    Place place;
    const std::string log = place.Dir.File("state/sent.jsonl");
    std::filesystem::create_directories(log);  // a directory where the log should be
    BoardStore store(place.Options(log));
    EXPECT_EQ(store.Open(), StoreProblem::LogUnreadable);
    EXPECT_EQ(store.Newest(10).Problem, StoreProblem::LogUnreadable);
    std::filesystem::remove(log);
    std::filesystem::copy_file(FixturePath("sent.jsonl"), log);
    EXPECT_EQ(store.Newest(100).Answer.size(), FixtureMessages) << "opened again by the next call";
}

// Programs starting at once on a board with no database yet: one makes
// it and takes the log in, the others find it made.
TEST(BoardStore, ProgramsOpeningANewDatabaseAtOnceImportOnce) {
    Place place;
    std::filesystem::create_directories(place.Dir.File("state"));
    const std::string log = place.Dir.File("state/sent.jsonl");
    std::filesystem::copy_file(FixturePath("sent.jsonl"), log);
    AtOnce programs;
    for (int i = 0; i < 6; ++i)
        programs.Start([&] {
            BoardStore store(place.Options(log));
            // One held back by another's import tries again, as every call does.
            StoreProblem problem = StoreProblem::None;
            for (int tries = 0; tries < 20; ++tries)
                if ((problem = store.Open()) == StoreProblem::None) return 0;
            return 10 + static_cast<int>(problem);
        });
    ASSERT_EQ(programs.Finish(), std::vector<int>(6, 0)) << "10 + the problem of one that could not open";
    BoardStore store(place.Options(log));
    EXPECT_EQ(store.Newest(1000).Answer.size(), FixtureMessages);
    EXPECT_TRUE(std::filesystem::exists(log + ".imported"));
    EXPECT_FALSE(std::filesystem::exists(log + ".imported.2"));
}

// A write that finds the store locked past its wait goes on at once, set
// aside beside the database; the next program to get the lock takes it
// in, in its order, and what was stored is all still there.
TEST(BoardStore, AWriteLockedPastItsWaitIsSetAsideNotLost) {
    Place place;
    BoardStore store(place.Options());
    const std::string kept = RecordOne(store, Delivery(1));
    std::string aside;
    {
        sql::Database holder(place.Path, SQLITE_OPEN_READWRITE);
        sql::Transaction held(holder);
        std::vector<NewMessage> batch{Delivery(2)};
        EXPECT_EQ(store.Record(batch), StoreProblem::None);
        aside = batch[0].Sent.Id;
        const EventEntry read{aside, "2026-12-25T07:19:02+01:00", 1798179542, MessageEvent::Read};
        EXPECT_EQ(store.Mark(read).Answer, BoardStore::Marked::SetAside) << "told after its message: in that order";
        EXPECT_EQ(store.Mark({kept, std::nullopt, 0, MessageEvent::Read}).Answer, BoardStore::Marked::SetAside);
        EXPECT_EQ(IdsOf(store.Newest(10).Answer), std::vector<std::string>{kept}) << "reading waits on no writer";
        EXPECT_EQ(store.Forget(0).Problem, StoreProblem::Locked);
    }
    BoardStore other(place.Options());
    const std::vector<SentMessage> after = other.Newest(10).Answer;
    ASSERT_EQ(IdsOf(after), (std::vector<std::string>{kept, aside})) << "taken in at another program's first look";
    EXPECT_TRUE(after[0].Read);
    ASSERT_TRUE(after[1].Read);
    EXPECT_EQ(after[1].Read->Time, "2026-12-25T07:19:02+01:00");
    EXPECT_EQ(store.Bytes(aside).Answer, Delivery(2).Bytes);
    EXPECT_FALSE(std::filesystem::exists(place.Path + "-pending"));
}

// What was set aside is taken in once, whoever takes it: a line cut short
// or damaged is skipped, a file a taker left behind is taken in by the
// next program, and a message taken in already is not taken twice.
TEST(BoardStore, WhatIsSetAsideIsTakenInOnce) {
    Place place;
    std::vector<std::string> ids;
    {
        BoardStore store(place.Options());
        ASSERT_EQ(store.Open(), StoreProblem::None);
        sql::Database holder(place.Path, SQLITE_OPEN_READWRITE);
        sql::Transaction held(holder);
        for (int node : {3, 4}) {
            std::vector<NewMessage> batch{Delivery(node)};
            ASSERT_EQ(store.Record(batch), StoreProblem::None);
            ids.push_back(batch[0].Sent.Id);
        }
    }
    const std::string pending = place.Path + "-pending";
    {
        std::ofstream more(pending, std::ios::app | std::ios::binary);
        more << "this is no write\n" << R"({"record":[{"id":"torn","node":)";
    }
    // A taker that took it all in and then could not remove its file.
    std::filesystem::copy_file(pending, pending + ".taking-0-left");
    BoardStore store(place.Options());
    EXPECT_EQ(IdsOf(store.Newest(10).Answer), ids);
    for (const auto& entry : std::filesystem::directory_iterator(place.Dir.File("state")))
        EXPECT_EQ(entry.path().string().find("-pending"), std::string::npos) << entry.path();
}

namespace {

// Batches recorded until the store says no: how many went in, and why not.
struct Filled {
    std::size_t Recorded = 0;
    StoreProblem Problem = StoreProblem::None;
};
Filled FillUp(BoardStore& store) {
    Filled filled;
    while (filled.Problem == StoreProblem::None && filled.Recorded < 100'000) {
        std::vector<NewMessage> batch(5, Delivery(1));
        for (NewMessage& message : batch) message.Bytes.assign(500, 'b');
        filled.Problem = store.Record(batch);
        if (filled.Problem == StoreProblem::None) filled.Recorded += batch.size();
    }
    return filled;
}

}  // namespace

// A full database (at its page bound, or on a full disk): the batch that
// does not fit is not recorded at all, everything before it stays, and
// the store takes more once there is room.
TEST(BoardStore, AFullDatabaseKeepsWhatItHas) {
    Place place;
    StoreOptions options = place.Options();
    options.MaxPages = 40;
    BoardStore store(options);
    const Filled filled = FillUp(store);
    EXPECT_EQ(filled.Problem, StoreProblem::Full);
    EXPECT_GT(filled.Recorded, 0u);
    EXPECT_EQ(store.Newest(100'000).Answer.size(), filled.Recorded);
    BoardStore roomy(place.Options());
    RecordOne(roomy, Delivery(2));
    EXPECT_EQ(roomy.Newest(100'000).Answer.size(), filled.Recorded + 1);
}

TEST(BoardStore, AFullDiskKeepsWhatItHas) {
    TempDir mount_point;
    const std::string said = InChild([&] {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", mount_point.Path.c_str(), "tmpfs", 0, "size=256k") != 0)
            return std::string("no tmpfs");
        BoardStore store(At(mount_point.File("board.db")));
        const Filled filled = FillUp(store);
        const std::size_t kept = store.Newest(100'000).Answer.size();
        BoardStore later(At(mount_point.File("board.db")));
        return ProblemName(filled.Problem) + " " + std::to_string(filled.Recorded > 0) + " " +
               std::to_string(kept == filled.Recorded) + " " +
               std::to_string(later.Newest(100'000).Answer.size() == filled.Recorded);
    });
    if (said == "no tmpfs") GTEST_SKIP() << "no tmpfs can be mounted here (not root)";
    EXPECT_EQ(said, ProblemName(StoreProblem::Full) + " 1 1 1");
}

// A database that cannot be written (a read-only disk, or no write
// permission) is still read; a write says so.
TEST(BoardStore, AReadOnlyDatabaseIsStillRead) {
    Place place;
    {
        BoardStore store(place.Options());
        RecordOne(store, Delivery(1));
        RecordOne(store, Delivery(2));
    }
    const std::string directory = place.Dir.File("state");
    const std::string said = InChild([&] {
        if (::geteuid() == 0) {
            if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount(directory.c_str(), directory.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
                ::mount(nullptr, directory.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
                return std::string("no mount");
        } else {
            ::chmod(place.Path.c_str(), 0400);
            ::chmod(directory.c_str(), 0500);
        }
        BoardStore store(place.Options());
        StoreAnswer<std::vector<SentMessage>> read = store.Newest(10);
        std::vector<NewMessage> batch{Delivery(3)};
        const StoreProblem written = store.Record(batch);
        return ProblemName(read.Problem) + " " + std::to_string(read.Answer.size()) + " " + ProblemName(written);
    });
    ::chmod(directory.c_str(), 0700);
    if (said == "no mount") GTEST_SKIP() << "no read-only mount can be made here";
    EXPECT_EQ(said, ProblemName(StoreProblem::None) + " 2 " + ProblemName(StoreProblem::ReadOnly));
}

// A file that is not a database, or one whose pages are damaged: every
// call says so, and the file is left byte for byte as it was.
TEST(BoardStore, ADamagedDatabaseIsLeftAsItIs) {
    Place place;
    std::filesystem::create_directories(place.Dir.File("state"));
    place.Dir.Write("state/board.db", std::string(8192, 'x'));
    {
        BoardStore store(place.Options());
        EXPECT_EQ(store.Open(), StoreProblem::Damaged);
        std::vector<NewMessage> batch{Delivery(1)};
        EXPECT_EQ(store.Record(batch), StoreProblem::Damaged);
    }
    EXPECT_EQ(ReadFile(place.Path), std::string(8192, 'x'));

    std::filesystem::remove(place.Path);
    {
        BoardStore store(place.Options());
        std::vector<NewMessage> batch(200, Delivery(1));
        for (NewMessage& message : batch) message.Bytes.assign(1000, 'b');
        ASSERT_EQ(store.Record(batch), StoreProblem::None);
    }
    std::string bytes = ReadFile(place.Path);
    const std::size_t page = 4096;
    ASSERT_GT(bytes.size(), 8 * page);
    std::fill(bytes.begin() + page, bytes.end(), '\xFF');  // every page after the schema's
    place.Dir.Write("state/board.db", bytes);
    {
        BoardStore store(place.Options());
        EXPECT_EQ(store.Newest(10).Problem, StoreProblem::Damaged);
        std::vector<NewMessage> batch{Delivery(1)};
        EXPECT_EQ(store.Record(batch), StoreProblem::Damaged);
        EXPECT_EQ(store.Find("x").Problem, StoreProblem::Damaged);
    }
    EXPECT_EQ(ReadFile(place.Path), bytes);
}

// A database of a newer version of the program is refused, never altered.
TEST(BoardStore, ANewerDatabaseIsRefusedAsItIs) {
    Place place;
    std::int64_t version = 0;
    {
        BoardStore store(place.Options());
        RecordOne(store, Delivery(1));
        version = store.Facts().Answer.Version;
        EXPECT_GE(version, 1);
    }
    {
        sql::Database raw(place.Path, SQLITE_OPEN_READWRITE);
        raw.Pragma("user_version = " + std::to_string(version + 1));
    }
    const std::string bytes = ReadFile(place.Path);
    BoardStore store(place.Options());
    EXPECT_EQ(store.Open(), StoreProblem::TooNew);
    std::vector<NewMessage> batch{Delivery(2)};
    EXPECT_EQ(store.Record(batch), StoreProblem::TooNew);
    EXPECT_EQ(store.Newest(10).Problem, StoreProblem::TooNew);
    EXPECT_EQ(ReadFile(place.Path), bytes);
}

// What --check tells of the store, and what each problem says to do.
TEST(BoardStore, FactsAndProblemsInWords) {
    Place place;
    BoardStore store(place.Options());
    RecordOne(store, Delivery(1));
    const StoreFacts facts = store.Facts().Answer;
    EXPECT_GE(facts.Version, 1);
    EXPECT_EQ(facts.Messages, 1);
    EXPECT_GT(facts.Bytes, 0u);
    std::set<std::string> words;
    for (StoreProblem problem : {StoreProblem::Locked, StoreProblem::ReadOnly, StoreProblem::Full, StoreProblem::Damaged,
                                 StoreProblem::TooNew, StoreProblem::CannotOpen, StoreProblem::LogUnreadable,
                                 StoreProblem::Failed}) {
        words.insert(StoreProblemWords(problem));
        EXPECT_STRNE(StoreProblemFix(problem), "") << StoreProblemWords(problem);
    }
    EXPECT_EQ(words.size(), 8u) << "each problem its own words";
}

}  // namespace quill
