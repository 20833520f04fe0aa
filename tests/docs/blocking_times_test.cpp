// The table "How long a call blocks" of docs/methods.md against the build:
// each row's call runs through the dispatcher of NyxScript2 in the row's
// situation, on the fake port and clock, and must block as long as the row
// says. A change of a wait (or of the table) that makes them disagree fails
// here; so does a row this test cannot run (an unknown situation or call).
//
// Row form: | `Name(x, int, ...)` | situation | N ms |, with N the documented
// time; the measured time may exceed it by at most 1% + 5 ms (a wait ends
// on the first poll past its limit).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "editions/second/methods.h"
#include "host_fixture.h"
#include "platform/fake/fake_control.h"

namespace {

struct Row {
    std::string call;       // as written, for messages
    std::string name;       // the method
    std::vector<int> args;  // its integer arguments after x
    std::string situation;
    uint32_t ms = 0;
};

// Rows of the table under the heading "## How long a call blocks".
std::vector<Row> TableRows(const std::string& doc) {
    std::vector<Row> rows;
    const size_t at = doc.find("\n## How long a call blocks\n");
    if (at == std::string::npos) return rows;
    std::istringstream in(doc.substr(at + 1));
    std::string line;
    std::getline(in, line);  // the heading
    static const std::regex kRow(R"(^\| `(\w+)\(x((?:, -?\d+)*)\)` \| ([^|]+?) \| (\d+) ms \|$)");
    while (std::getline(in, line) && line.rfind("## ", 0) != 0) {
        std::smatch m;
        if (line.rfind("| `", 0) != 0) continue;
        Row r;
        r.call = line;
        if (std::regex_match(line, m, kRow)) {
            r.name = m[1];
            std::istringstream args(m[2].str());
            std::string a;
            while (std::getline(args, a, ',')) {
                if (a.find_first_not_of(' ') != std::string::npos) r.args.push_back(std::stoi(a));
            }
            r.situation = m[3];
            r.ms = static_cast<uint32_t>(std::stoul(m[4]));
        }
        rows.push_back(r);  // a row of another form keeps an empty name: reported below
    }
    return rows;
}

uint32_t SelectorOf(const std::string& name) {
    static const std::map<std::string, uint32_t> kSelectors = {
#define NYX_SELECTOR(sel, method, line, sub) {#method, sel},
        NYX_METHODS_2(NYX_SELECTOR)
#undef NYX_SELECTOR
    };
    auto it = kSelectors.find(name);
    return it == kSelectors.end() ? 0 : it->second;
}

// The device's stream: frames of six nonzero data bytes and a 0, as they
// arrive on the wire (bit-reversed), 7 bytes every 7.8125 ms.
std::vector<uint8_t> Frames(int count) {
    std::vector<uint8_t> bytes;
    for (int i = 0; i < count; ++i) {
        for (int k = 0; k < 6; ++k) bytes.push_back(static_cast<uint8_t>(0x80 | (i + k)));
        bytes.push_back(0);
    }
    return bytes;
}

class BlockingTimes : public testhost::HostFixture {
protected:
    void SetUp() override {
        platform::fake::Reset();
        platform::fake::AddPort("COM1");
        HostFixture::SetUp();
    }

    // Calls the method with up to three integer arguments; its result when
    // that is an integer, else 0 (the result is released either way).
    int32_t Int(const std::string& name, const std::vector<int>& args) {
        const uint32_t sel = SelectorOf(name);
        auto arg = [&](size_t i) { return host.Int(args[i]); };
        nyx::Value r{};
        switch (args.size()) {
            case 0: r = host.CallSelector(x, sel, {}); break;
            case 1: r = host.CallSelector(x, sel, {arg(0)}); break;
            case 2: r = host.CallSelector(x, sel, {arg(0), arg(1)}); break;
            default: r = host.CallSelector(x, sel, {arg(0), arg(1), arg(2)}); break;
        }
        if (host.KindOf(r) == testhost::Host::Kind::kInt) return host.TakeInt(r);
        host.Release(r);
        return 0;
    }
    int32_t Open() {
        nyx::Value r = host.CallSelector(x, SelectorOf("OpenNyxConnection"), {host.Str("COM1"), host.Int(8192)});
        return host.TakeInt(r);
    }

    // Brings the instance into the situation a row names; false for a name
    // this test does not know.
    bool Enter(const std::string& situation) {
        if (situation == "instance never opened") return true;
        if (situation == "open failed (no such port)") {
            nyx::Value r = host.CallSelector(x, SelectorOf("OpenNyxConnection"), {host.Str("COM9"), host.Int(0)});
            return host.TakeInt(r) == 0;
        }
        if (Open() != 1) return false;
        if (situation == "opened, not set up") return true;
        if (Int("SetupNyxConnection", {9600, 8, 0, 0}) != 1) return false;
        if (situation == "connected, silent device") return true;
        if (situation == "connected, streaming device") {
            platform::fake::Stream("COM1", platform::fake::Now(), Frames(2000), 7, 7.8125);
            return true;
        }
        if (situation == "port closed") return Int("CloseNyxConnection", {}) == 1;
        return false;
    }
};

TEST_F(BlockingTimes, EveryRowOfTheReferenceHolds) {
    const char* source = std::getenv("NYX_SOURCE");
    ASSERT_NE(source, nullptr) << "NYX_SOURCE (the source tree) is not set";
    std::string path = std::string(source) + "/docs/methods.md";
#if defined(_WIN32)
    if (path[0] == '/') path = "Z:" + path;  // under Wine, drive Z: is the Unix root
#endif
    std::ifstream in(path);
    ASSERT_TRUE(in) << "docs/methods.md not found under " << source;
    std::stringstream doc;
    doc << in.rdbuf();
    const std::vector<Row> rows = TableRows(doc.str());
    ASSERT_GE(rows.size(), 10u) << "the table \"How long a call blocks\" is missing or short";

    // The parser must see a wrong row: one that says 10 ms for a 5000 ms wait
    // is read, and one of an unknown form is kept as a row to report.
    const std::vector<Row> probe = TableRows(
        "x\n## How long a call blocks\n\n| `ReadNyxByte(x, 1)` | port closed | 10 ms |\n| `Odd` | ? | ? |\n## Next\n");
    ASSERT_EQ(probe.size(), 2u);
    EXPECT_EQ(probe[0].name, "ReadNyxByte");
    EXPECT_EQ(probe[0].args, std::vector<int>{1});
    EXPECT_EQ(probe[0].ms, 10u);
    EXPECT_EQ(probe[1].name, "");

    for (const Row& row : rows) {
        SCOPED_TRACE(row.call);
        ASSERT_FALSE(row.name.empty()) << "a row of an unknown form";
        ASSERT_NE(SelectorOf(row.name), 0u) << "no such method";
        DestroyInstance();
        platform::fake::Reset();
        platform::fake::AddPort("COM1");
        x = host.NewInstance();
        ASSERT_TRUE(Enter(row.situation)) << "a situation this test cannot make: " << row.situation;
        host.TakeMessages();
        const uint32_t before = platform::fake::Now();
        Int(row.name, row.args);
        const uint32_t blocked = platform::fake::Now() - before;
        EXPECT_GE(blocked, row.ms) << "blocked " << blocked << " ms";
        EXPECT_LE(blocked, row.ms + row.ms / 100 + 5) << "blocked " << blocked << " ms";
        host.TakeMessages();
    }
}

}  // namespace
