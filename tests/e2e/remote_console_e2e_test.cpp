// The remote console end to end: `zarn-vote --headless` against the game simulator under Xvfb, reached
// through a real HTTP client (curl) and, where curl cannot misbehave enough, through raw sockets. It checks
// what an operator and the game see: the replies, the simulator's transcript, votes.log, the service's
// output, and that votes are still counted while clients misbehave. Real time: the service ticks at 100 ms
// (collection) and 1 s (processing); the slowest test waits out a slow client's 10 s.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "app/remote_console.h"
#include "e2e/e2e_support.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;

constexpr int kPatience = 40;
constexpr std::uint64_t kChatLine = 0x10FE6C0;  // the simulator's default, which settingsFor assumes
const std::string kToken = "e2e-remote-token-7f3a9c";
const char* const kNames[16] = {"Ann", "Bob", "Cy",  "Dee", "Eve", "Fay", "Gus", "Hal",
                                "Ida", "Jo",  "Kim", "Lu",  "Max", "Ned", "Oz",  "Pia"};

// Every slot taken, nobody speaks: the tests write the chat line themselves.
std::string sixteenPlayers() {
  std::string scenario;
  for (int slot = 0; slot < 16; ++slot)
    scenario += "0 join " + std::to_string(slot) + " " + kNames[slot] + "\n";
  return scenario;
}

// A TCP connection to 127.0.0.1:port, closed with the object.
class RawClient {
 public:
  explicit RawClient(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~RawClient() { ::close(fd_); }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool connected() const { return connected_; }
  // False once the server has closed or reset the connection.
  bool send(const std::string& bytes) const {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
      const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0)
        return false;
      sent += static_cast<std::size_t>(n);
    }
    return true;
  }
  // Whether the server has closed the connection (end of stream or reset) within `wait`; what it sent
  // meanwhile goes to `received`.
  bool closedWithin(std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd one{fd_, POLLIN, 0};
      if (::poll(&one, 1, static_cast<int>(std::max(left.count(), 0L))) <= 0)
        return false;
      char buffer[65536];
      const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0)
        return true;
      received.append(buffer, static_cast<std::size_t>(n));
    }
  }
  // What came until the server closed, waiting up to `wait`.
  std::string replyUntilClosed(std::chrono::milliseconds wait) {
    closedWithin(wait);
    return received;
  }

  std::string received;

 private:
  int fd_;
  bool connected_ = false;
};

// The most resident memory the process ever had (VmHWM), in KiB.
long peakMemoryKiB(pid_t pid) {
  const std::string status = readWholeFile("/proc/" + std::to_string(pid) + "/status");
  const std::size_t at = status.find("VmHWM:");
  return at == std::string::npos ? -1 : std::atol(status.c_str() + at + 6);
}

// Far less than the 10 MiB a client sends: its request was never held whole.
constexpr long kMostGrowthKiB = 4 * 1024;

struct HttpReply {
  int status = 0;  // 0: no answer (nothing listens, or the connection broke)
  std::string headers;
  std::string body;
};

// One curl run; `arguments` after the program's name and before the URL's options.
HttpReply runCurl(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), {ZARN_CURL_PATH, "-s", "-i", "-m", "30", "-w", "\n%{http_code}"});
  ChildProcess curl(arguments);
  curl.waitForEnd(40s);
  std::string out = curl.standardOutput();
  HttpReply reply;
  const std::size_t last = out.rfind('\n');
  if (last == std::string::npos)
    return reply;
  reply.status = std::atoi(out.c_str() + last + 1);
  out.resize(last);
  std::size_t split = out.find("\r\n\r\n");
  reply.headers = out.substr(0, split);
  reply.body = split == std::string::npos ? std::string() : out.substr(split + 4);
  return reply;
}

class RemoteConsoleTest : public OnXvfbTest {
 protected:
  // [General] keys first: no summary and no automatic reset during a test, so that counts only rise.
  static std::string more(const std::string& listen, const std::string& token) {
    return "Display Summary=32000\r\nReset Votes=32000\r\n[Votes]\r\nMax Player Votes=50\r\n"
           "[Fair Votes]\r\nAudit Log=True\r\n[Remote]\r\nListen=" +
           listen + "\r\nToken=" + token + "\r\n";
  }

  // The simulator with `scenario`, and the service against it with [Remote] as given; waits until the
  // service has found the game.
  void start(const std::string& listen, const std::string& token = kToken,
             const std::string& scenario = sixteenPlayers(), const std::string& votes = "") {
    game_ = std::make_unique<GameSimProcess>(ZARN_GAME_SIM_PATH, scenario,
                                             std::vector<std::string>{"--exit-after", "300"});
    ASSERT_FALSE(game_->waitForStart("START").empty());
    std::string settings = more(listen, token);
    if (!votes.empty())
      settings.replace(settings.find("Max Player Votes=50"), 19, "Max Player Votes=" + votes);
    service_ = std::make_unique<ServiceProcess>(
        ZARN_VOTE_PATH, programFolder(settingsFor(game_->title(), "", settings, "1000")),
        std::vector<std::string>{"--headless"});
    ASSERT_TRUE(service_->waitForOutput("zarn-vote: game found: ", kPatience)) << service_->output();
  }
  void startListening() {
    port_ = freePort();
    start("127.0.0.1:" + std::to_string(port_));
    ASSERT_TRUE(service_->waitForOutput(listeningOn(port_), kPatience)) << service_->output();
  }
  static std::string listeningOn(int port) {
    return "zarn-vote: Remote console listening on 127.0.0.1:" + std::to_string(port) + "\n";
  }

  void TearDown() override { expectTokenNowhere(); }
  void expectTokenNowhere() {
    if (service_) {
      // The token is a password: it is never written anywhere.
      const std::string err = service_->standardError();
      const std::string out = service_->standardOutput();
      EXPECT_EQ(std::string::npos, err.find(kToken)) << err;
      EXPECT_EQ(std::string::npos, out.find(kToken)) << out;
      EXPECT_EQ(std::string::npos, service_->errorLog().find(kToken));
      EXPECT_EQ(std::string::npos, folder_.read("votes.log").find(kToken));
      EXPECT_TRUE(service_->running()) << "the service ended: " << err;
    }
  }

  std::string url(const std::string& path, int port = 0) const {
    return "http://127.0.0.1:" + std::to_string(port ? port : port_) + path;
  }
  HttpReply get(const std::string& path, int port = 0) const {
    return runCurl({"-H", "Authorization: Bearer " + kToken, url(path, port)});
  }
  HttpReply post(const std::string& path, const std::string& body, int port = 0) const {
    return runCurl(
        {"-H", "Authorization: Bearer " + kToken, "-H", "Expect:", "--data-binary", body, url(path, port)});
  }

  // Polls the state (ten times a second, well within the request limit) until `done` holds for it.
  bool stateUntil(const std::function<bool(const json&)>& done, int seconds = kPatience) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    do {
      const HttpReply reply = get("/api/state");
      if (reply.status == 200) {
        const json state = json::parse(reply.body, nullptr, false);
        if (!state.is_discarded() && done(state))
          return true;
      }
      std::this_thread::sleep_for(100ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
  }
  static double votesOf(const json& state, int player) {
    return state["players"][static_cast<std::size_t>(player)]["votes"].get<double>();
  }

  // A new chat line voting against `player`, as a player of the game types it.
  void sayVote(int player) {
    game_->write(kChatLine, "Voter" + std::to_string(++voters_) + ": /vote " + std::to_string(player));
  }
  // A vote said now is counted: the state shows it.
  void expectVoteCounted(int player = 9) {
    double before = -1;
    ASSERT_TRUE(stateUntil([&](const json& state) {
      before = votesOf(state, player);
      return true;
    })) << "the state does not answer";
    sayVote(player);
    EXPECT_TRUE(stateUntil([&](const json& state) { return votesOf(state, player) == before + 1; }))
        << "the vote was not counted";
  }

  std::unique_ptr<GameSimProcess> game_;
  std::unique_ptr<ServiceProcess> service_;
  int port_ = 0;
  int voters_ = 0;
};

// Every header kRemoteReplyHeaders names is in `headers`.
void expectReplyHeaders(const std::string& headers, const std::string& what) {
  for (const auto& [name, value] : kRemoteReplyHeaders)
    EXPECT_NE(std::string::npos, headers.find(std::string(name) + ": " + std::string(value))) << what << "\n"
                                                                                              << headers;
}

TEST_F(RemoteConsoleTest, StateShowsThePlayersAndAPuntReachesTheGame) {
  ASSERT_NO_FATAL_FAILURE(startListening());
  json state;
  ASSERT_TRUE(stateUntil([&](const json& s) {
    state = s;
    return s["players"].size() == 16 && s["players"][15]["name"] == "Pia";
  })) << state.dump();
  for (std::size_t slot = 0; slot < 16; ++slot) {
    EXPECT_EQ(kNames[slot], state["players"][slot]["name"].get<std::string>());
    EXPECT_EQ(slot, state["players"][slot]["number"].get<std::size_t>());
  }
  EXPECT_EQ(true, state["attached"]);
  expectReplyHeaders(get("/api/state").headers, "state");

  const HttpReply page = runCurl({url("/")});
  EXPECT_EQ(200, page.status);
  EXPECT_NE(std::string::npos, page.headers.find("Content-Type: text/html")) << page.headers;

  const HttpReply punt = post("/api/punt", R"({"player": 5})");
  EXPECT_EQ(202, punt.status) << punt.body;
  EXPECT_TRUE(game_->waitFor("COMMAND punt 5", kPatience)) << game_->transcript();
  EXPECT_TRUE(game_->waitFor("PUNT 5 Fay", kPatience));
  expectNoGameFaults(*game_);
  // The audit line names the remote client; in the service mode it also goes to stdout.
  const std::string audit = " - Remote Punt requested - player 5 \"Fay\" - remote 127.0.0.1\r\n";
  EXPECT_NE(std::string::npos, folder_.read("votes.log").find(audit)) << folder_.read("votes.log");
  EXPECT_TRUE(service_->waitForOutput("Remote Punt requested - player 5 \"Fay\" - remote 127.0.0.1\n", 5));
}

struct ErrorCase {
  const char* what;
  std::vector<std::string> curlArguments;  // before the URL
  const char* path;
  int status;
};

TEST_F(RemoteConsoleTest, EachErrorStatusOnce) {
  ASSERT_NO_FATAL_FAILURE(startListening());
  const std::string auth = "Authorization: Bearer " + kToken;
  const std::string overLimit(kRemoteBodyLimit + 4096, ' ');
  folder_.write("far-over.json", std::string(1024 * 1024, ' '));
  const std::string farOverLimit = "@" + (folder_ / "far-over.json").string();
  auto postBody = [&](const std::string& body) {
    return std::vector<std::string>{"-H", auth, "-H", "Expect:", "--data-binary", body};
  };
  const ErrorCase cases[] = {
      {"no token", {}, "/api/state", 401},
      {"wrong token", {"-H", "Authorization: Bearer wrong-token-0123456789"}, "/api/state", 401},
      {"token of another scheme", {"-H", "Authorization: Basic " + kToken}, "/api/state", 401},
      {"garbage JSON", postBody("{player"), "/api/punt", 400},
      {"missing field", postBody(R"({"slot": 3})"), "/api/punt", 400},
      {"player 16", postBody(R"({"player": 16})"), "/api/punt", 400},
      {"player -1", postBody(R"({"player": -1})"), "/api/ban", 400},
      {"player 2.5", postBody(R"({"player": 2.5})"), "/api/punt", 400},
      {"player as text", postBody(R"({"player": "3"})"), "/api/punt", 400},
      {"no such request", {"-H", auth}, "/api/nothing", 404},
      {"no such page", {}, "/nothing", 404},
      {"GET for a POST", {"-H", auth}, "/api/punt", 405},
      {"POST for a GET", postBody("{}"), "/api/state", 405},
      {"body over 16 KiB", postBody(overLimit), "/api/punt", 413},
      {"body far over the limit", postBody(farOverLimit), "/api/punt", 413},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> arguments = c.curlArguments;
    arguments.push_back(url(c.path));
    const HttpReply reply = runCurl(arguments);
    EXPECT_EQ(c.status, reply.status) << reply.headers << "\n" << reply.body;
    const json body = json::parse(reply.body, nullptr, false);
    EXPECT_TRUE(!body.is_discarded() && body["error"].is_string()) << reply.body;
    EXPECT_NE(std::string::npos, reply.headers.find("Content-Type: application/json")) << reply.headers;
    expectReplyHeaders(reply.headers, c.what);
  }
  // Nothing of that reached the game.
  EXPECT_EQ(0, game_->countStarting("COMMAND"));

  // 429: more than 60 requests within a second from one address, on one kept-alive connection. The
  // second counted may have begun before the burst, and a sanitized build on a busy machine answers
  // slowly, so the burst is long enough to fill a whole second even then.
  constexpr int kBurst = 300;
  std::vector<std::string> burst{ZARN_CURL_PATH, "-s", "-o", "/dev/null", "-w", "%{http_code}\n", "-H", auth};
  for (int i = 0; i < kBurst; ++i)
    burst.push_back(url("/api/state"));
  ChildProcess curl(burst);
  ASSERT_TRUE(curl.waitForEnd(60s));
  const std::string codes = curl.standardOutput();
  EXPECT_GT(occurrences(codes, "429\n"), 0) << codes;
  EXPECT_EQ(kBurst, occurrences(codes, "200\n") + occurrences(codes, "429\n")) << codes;
  // A second later the state answers again.
  EXPECT_TRUE(stateUntil([](const json&) { return true; }));
}

// One way to misbehave, and what must hold while it goes on.
struct BadClient {
  const char* what;
  std::function<void(RemoteConsoleTest&, int port)> run;
};

class RemoteConsoleBadClients : public RemoteConsoleTest {
 public:
  // Headers a byte a second: dropped by the time limit, while the state keeps answering others at once.
  void slowHeaders(int port) {
    RawClient slow(port);
    ASSERT_TRUE(slow.connected());
    const std::string request =
        "GET /api/state HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + kToken + "\r\n\r\n";
    const auto begin = std::chrono::steady_clock::now();
    std::size_t sent = 0;
    bool closed = false;
    while (!closed && sent < request.size()) {
      if (!slow.send(request.substr(sent++, 1)))
        break;
      // Others are served meanwhile, quickly.
      const auto asked = std::chrono::steady_clock::now();
      EXPECT_EQ(200, get("/api/state").status);
      const auto answered = std::chrono::steady_clock::now() - asked;
      EXPECT_LT(answered, 5s);
      // The next byte a second after this one.
      closed = slow.closedWithin(std::chrono::duration_cast<std::chrono::milliseconds>(
          answered < 1s ? 1s - answered : std::chrono::steady_clock::duration::zero()));
    }
    const auto took = std::chrono::steady_clock::now() - begin;
    EXPECT_TRUE(closed) << "the slow client was not dropped";
    EXPECT_LT(sent, request.size()) << "the whole request got through";
    EXPECT_GE(took, 8s);
    EXPECT_LE(took, 25s);
    EXPECT_EQ("", slow.received) << "no answer to a request that never came whole";
  }

  // 10 MiB of body, with its length declared or chunked: 413 long before it is all sent.
  void hugeBody(const std::vector<std::string>& how) {
    folder_.write("huge.json", std::string(10 * 1024 * 1024, '7'));
    const long peakBefore = peakMemoryKiB(service_->pid());
    std::vector<std::string> arguments{"-H", "Authorization: Bearer " + kToken, "-H", "Expect:"};
    arguments.insert(arguments.end(), how.begin(), how.end());
    arguments.insert(arguments.end(),
                     {"--data-binary", "@" + (folder_ / "huge.json").string(), url("/api/punt")});
    const HttpReply reply = runCurl(arguments);
    EXPECT_EQ(413, reply.status) << reply.headers;
    EXPECT_NE(std::string::npos, reply.body.find("\"error\"")) << reply.body;
    expectReplyHeaders(reply.headers, "413");
    EXPECT_LT(peakMemoryKiB(service_->pid()) - peakBefore, kMostGrowthKiB);
  }

  // Bytes the server cannot tell the end of: a request without a body, then 10 MiB of a request line that
  // never ends; or a header of 1 MiB.
  void endless(int port, const std::string& start) {
    const long peakBefore = peakMemoryKiB(service_->pid());
    RawClient client(port);
    ASSERT_TRUE(client.connected());
    std::atomic<bool> stopped = false;
    std::thread sender([&] {
      client.send(start);
      const std::string chunk(64 * 1024, 'x');
      for (int i = 0; i < 160 && !stopped; ++i) {
        if (!client.send(chunk))
          break;
      }
    });
    const std::string reply = client.replyUntilClosed(20s);
    stopped = true;
    sender.join();
    EXPECT_NE(std::string::npos, reply.find("HTTP/1.1 413 Payload Too Large\r\n")) << reply.substr(0, 2000);
    EXPECT_NE(std::string::npos, reply.find("Connection: close\r\n"));
    EXPECT_LT(peakMemoryKiB(service_->pid()) - peakBefore, kMostGrowthKiB);
  }

  // 200 clients at once, each sending its request as soon as it is connected: 64 connections are served
  // (an answer, 200 or 429 for the request limit) and stay open for more, the others are closed at once
  // without a byte.
  void manyConnections(int port) {
    const std::string request =
        "GET /api/state HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + kToken + "\r\n\r\n";
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int i = 0; i < 200; ++i) {
      clients.push_back(std::make_unique<RawClient>(port));
      EXPECT_TRUE(clients.back()->connected());
      clients.back()->send(request);  // fails on a connection closed already
    }
    int served = 0;
    int refused = 0;
    for (auto& client : clients) {
      const bool closed = client->closedWithin(2s);
      const std::string& got = client->received;
      if (got.rfind("HTTP/1.1 200 ", 0) == 0 || got.rfind("HTTP/1.1 429 ", 0) == 0)
        ++served;
      else if (closed && got.empty())
        ++refused;
      else
        ADD_FAILURE() << "neither served nor refused: " << got.substr(0, 200);
    }
    // A served connection left idle is closed after 10 s; connecting 200 may take longer on a busy machine,
    // and each one closed makes room for another.
    EXPECT_GE(served, 64);
    EXPECT_GE(refused, 100);
    EXPECT_EQ(200, served + refused);
  }
};

TEST_F(RemoteConsoleBadClients, TheServiceKeepsCountingVotes) {
  ASSERT_NO_FATAL_FAILURE(startListening());
  ASSERT_NO_FATAL_FAILURE(expectVoteCounted());
  const BadClient cases[] = {
      {"headers a byte a second",
       [](RemoteConsoleTest& t, int port) { static_cast<RemoteConsoleBadClients&>(t).slowHeaders(port); }},
      {"10 MiB with Content-Length",
       [](RemoteConsoleTest& t, int) { static_cast<RemoteConsoleBadClients&>(t).hugeBody({}); }},
      {"10 MiB chunked",
       [](RemoteConsoleTest& t, int) {
         static_cast<RemoteConsoleBadClients&>(t).hugeBody({"-H", "Transfer-Encoding: chunked"});
       }},
      {"10 MiB without a length",
       [](RemoteConsoleTest& t, int port) {
         static_cast<RemoteConsoleBadClients&>(t).endless(
             port, "POST /api/punt HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + kToken + "\r\n\r\n");
       }},
      {"a header of 10 MiB",
       [](RemoteConsoleTest& t, int port) {
         static_cast<RemoteConsoleBadClients&>(t).endless(port, "GET /api/state HTTP/1.1\r\nX-Long: ");
       }},
      {"200 connections at once",
       [](RemoteConsoleTest& t, int port) {
         static_cast<RemoteConsoleBadClients&>(t).manyConnections(port);
       }},
  };
  int target = 0;
  for (const BadClient& c : cases) {
    SCOPED_TRACE(c.what);
    // A vote said right before is counted whatever the client does meanwhile.
    double before = -1;
    ASSERT_TRUE(stateUntil([&](const json& state) {
      before = votesOf(state, target);
      return true;
    }));
    sayVote(target);
    c.run(*this, port_);
    EXPECT_TRUE(stateUntil([&](const json& state) { return votesOf(state, target) == before + 1; }));
    // And so is one said after.
    expectVoteCounted(target);
    ++target;
  }
  EXPECT_EQ(0, game_->countStarting("COMMAND")) << "no misbehaving client steered the game";
  expectNoGameFaults(*game_);
}

// A scenario with votes on their own: seven players, and six vote Bob (slot 3) out from 3 s on.
const char* const kVotesAlone =
    "0 join 0 Ann\n0 join 1 Cy\n0 join 2 Dee\n0 join 3 Bob\n0 join 4 Eve\n0 join 5 Fay\n0 join 6 Gus\n"
    "3.0 say 0 /vote 3\n3.3 say 1 /vote 3\n3.6 say 2 /vote 3\n3.9 say 4 /vote 3\n4.2 say 5 /vote 3\n"
    "4.5 say 6 /vote 3\n";

struct SettingsCase {
  const char* what;
  std::function<std::string(int port)> listen;
  std::string token;
  bool occupyPort;
  std::function<std::string(int port)> line;
};

TEST_F(RemoteConsoleTest, UnusableSettingsAreToldOnceAndTheServiceGoesOn) {
  const SettingsCase cases[] = {
      {"a short token", [](int port) { return "127.0.0.1:" + std::to_string(port); }, "short-token", false,
       [](int) {
         return "zarn-vote: Remote console off: Token is shorter than 16 characters; set one of at least 16 "
                "characters\n";
       }},
      {"a port in use", [](int port) { return "127.0.0.1:" + std::to_string(port); }, kToken, true,
       [](int port) {
         return "zarn-vote: Remote console off: cannot listen on 127.0.0.1:" + std::to_string(port) +
                ": The bound address is already in use\n";
       }},
      {"a host name", [](int port) { return "example.invalid:" + std::to_string(port); }, kToken, false,
       [](int port) {
         return "zarn-vote: Remote console off: cannot listen on example.invalid:" + std::to_string(port) +
                ": \"example.invalid\" is not a numeric address; give an IPv4 or IPv6 address, or "
                "localhost\n";
       }},
  };
  for (const SettingsCase& c : cases) {
    SCOPED_TRACE(c.what);
    folder_.write("votes.log", "");
    folder_.write("errorlog.log", "");
    port_ = freePort();
    int occupier = -1;
    if (c.occupyPort) {
      occupier = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      address.sin_port = htons(static_cast<std::uint16_t>(port_));
      ASSERT_EQ(0, ::bind(occupier, reinterpret_cast<sockaddr*>(&address), sizeof address));
      ASSERT_EQ(0, ::listen(occupier, 4));
    }
    ASSERT_NO_FATAL_FAILURE(start(c.listen(port_), c.token, kVotesAlone, "5"));
    const std::string line = c.line(port_);
    EXPECT_TRUE(service_->waitForOutput(line, kPatience)) << service_->output();
    if (!c.occupyPort) {
      EXPECT_EQ(0, get("/api/state").status) << "nothing listens";
    }
    // The service goes on: the votes punt Bob.
    EXPECT_TRUE(game_->waitFor("PUNT 3 Bob", kPatience)) << service_->output() << game_->transcript();
    // Told once, also after the settings are read again.
    service_->signal(SIGHUP);
    EXPECT_TRUE(service_->waitForOutput("zarn-vote: reloading the settings\n", kPatience));
    EXPECT_EQ(1, service_->outputCount(line)) << service_->output();
    EXPECT_EQ(1, occurrences(service_->errorLog(), "Remote console off: ")) << service_->errorLog();
    expectTokenNowhere();
    service_.reset();
    game_.reset();
    if (occupier >= 0)
      ::close(occupier);
  }
}

TEST_F(RemoteConsoleTest, ANewListenRebindsOnSighupAndOnARemoteStart) {
  ASSERT_NO_FATAL_FAILURE(startListening());
  const int first = port_;
  ASSERT_EQ(200, get("/api/state").status);

  // SIGHUP with another port: the old one closes, the new one answers.
  const int second = freePort();
  folder_.write("settings.ini",
                settingsFor(game_->title(), "", more("127.0.0.1:" + std::to_string(second), kToken), "1000"));
  service_->signal(SIGHUP);
  ASSERT_TRUE(service_->waitForOutput(listeningOn(second), kPatience)) << service_->output();
  EXPECT_EQ(0, get("/api/state", first).status) << "the old port still answers";
  EXPECT_EQ(200, get("/api/state", second).status);

  // A remote Start reads the settings again from inside its own request: its answer still comes, on the
  // connection of the port that is being closed.
  const int third = freePort();
  folder_.write("settings.ini",
                settingsFor(game_->title(), "", more("localhost:" + std::to_string(third), kToken), "1000"));
  const HttpReply start = post("/api/start", "", second);
  EXPECT_EQ(202, start.status) << start.headers << start.body;
  ASSERT_TRUE(service_->waitForOutput(
      "zarn-vote: Remote console listening on localhost:" + std::to_string(third), kPatience))
      << service_->output();
  EXPECT_EQ(0, get("/api/state", second).status) << "the old port still answers";
  EXPECT_EQ(200, get("/api/state", third).status);
  EXPECT_NE(std::string::npos,
            folder_.read("votes.log").find(" - Remote Start Service - remote 127.0.0.1\r\n"))
      << folder_.read("votes.log");
  port_ = third;
  ASSERT_NO_FATAL_FAILURE(expectVoteCounted());
}

}  // namespace
