// The whole-list helpers of host_io against the one-item helpers: the same
// values and the same host calls in the same order, over a small host that
// records every call and can refuse some.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "host/host_io.h"

namespace {

// One item of the recording host: a number, or a text no conversion takes.
struct Item {
    enum Kind { kFloat, kInt, kText } kind;
    double d;
};

// Values are {kind, index into items_}: 1 float, 2 integer, 3 text, 5 list.
class RecordingHost final : public nyx::HostValues, public nyx::HostLists {
public:
    std::vector<std::string> log;
    std::vector<std::vector<Item>> lists;  // lists[k] is list handle k
    std::vector<Item> values;              // made values, by handle word
    std::vector<bool> alive;               // alive[k]: made value k not yet released
    int32_t misuses = 0;                   // releases or appends of a value not alive
    int32_t refusePosition = 0;            // GetAt of this position fails
    double refuseValue = NAN;              // FromFloat/FromInteger of this fails

    int32_t Alive() const { return static_cast<int32_t>(std::count(alive.begin(), alive.end(), true)); }

    nyx::Value List(std::vector<Item> items) {
        lists.push_back(std::move(items));
        return nyx::Value{5, {static_cast<uint32_t>(lists.size() - 1), 0, 0}};
    }
    nyx::Value NewEmpty() { return List({}); }

    nyx::HostCode NYX_STDCALL QueryInterface(const nyx::Guid*, void** out) override {
        *out = nullptr;
        return nyx::kErrNoInterface;
    }
    uint32_t NYX_STDCALL AddRef() override { return 1; }
    uint32_t NYX_STDCALL Release() override { return 1; }

    nyx::HostCode NYX_STDCALL ToInteger(const nyx::Value* v, int32_t* out) override {
        log.push_back("ToInteger");
        const Item* x = Made(v);
        if (!x || x->kind == Item::kText) return nyx::kErrBadArgument;
        *out = static_cast<int32_t>(std::lround(x->d));
        return nyx::kOk;
    }
    nyx::HostCode NYX_STDCALL ToFloat(const nyx::Value* v, double* out) override {
        log.push_back("ToFloat");
        const Item* x = Made(v);
        if (!x || x->kind == Item::kText) return nyx::kErrBadArgument;  // *out untouched
        *out = x->d;
        return nyx::kOk;
    }
    nyx::HostCode NYX_STDCALL ToString(const nyx::Value*, char* buffer, uint32_t) override {
        buffer[0] = '\0';
        return nyx::kErrBadArgument;
    }
    nyx::HostCode NYX_STDCALL FromInteger(int32_t n, nyx::Value* out) override {
        log.push_back("FromInteger " + std::to_string(n));
        return Make(Item{Item::kInt, static_cast<double>(n)}, out);
    }
    nyx::HostCode NYX_STDCALL FromFloat(double d, nyx::Value* out) override {
        char text[40];
        std::snprintf(text, sizeof text, "FromFloat %.17g", d);
        log.push_back(text);
        return Make(Item{Item::kFloat, d}, out);
    }
    nyx::HostCode NYX_STDCALL FromString(const char*, nyx::Value*) override { return nyx::kErrBadArgument; }
    nyx::HostCode NYX_STDCALL ReleaseValue(nyx::Value* v) override {
        log.push_back("ReleaseValue " + std::to_string(v->word[0]));
        if (v->kind >= 1 && v->kind <= 3 && v->word[0] < alive.size() && alive[v->word[0]]) {
            alive[v->word[0]] = false;
        } else {
            ++misuses;
        }
        *v = nyx::Value{0, {0, 0, 0}};
        return nyx::kOk;
    }

    nyx::HostCode NYX_STDCALL NewList(nyx::Value* out) override {
        *out = NewEmpty();
        return nyx::kOk;
    }
    nyx::HostCode NYX_STDCALL Append(nyx::Value* list, const nyx::Value* item) override {
        log.push_back("Append " + std::to_string(item->word[0]));
        const Item* x = Made(item);
        if (x && !alive[item->word[0]]) ++misuses;
        if (list->kind != 5 || !x) return nyx::kErrBadArgument;
        lists[list->word[0]].push_back(*x);
        return nyx::kOk;
    }
    int32_t NYX_STDCALL Count(const nyx::Value* list) override {
        return list->kind == 5 ? static_cast<int32_t>(lists[list->word[0]].size()) : 0;
    }
    nyx::HostCode NYX_STDCALL GetAt(const nyx::Value* list, int32_t position, nyx::Value* out) override {
        log.push_back("GetAt " + std::to_string(position));
        const std::vector<Item>& items = lists[list->word[0]];
        if (position == refusePosition || position < 1 || static_cast<size_t>(position) > items.size())
            return nyx::kErrBadArgument;
        return Make(items[static_cast<size_t>(position) - 1], out);
    }

private:
    nyx::HostCode Make(const Item& x, nyx::Value* out) {
        if (x.d == refuseValue) return nyx::kErrOutOfMemory;
        values.push_back(x);
        alive.push_back(true);
        *out = nyx::Value{x.kind == Item::kFloat ? 1u : x.kind == Item::kInt ? 2u : 3u,
                          {static_cast<uint32_t>(values.size() - 1), 0, 0}};
        return nyx::kOk;
    }
    const Item* Made(const nyx::Value* v) const {
        if (v->kind < 1 || v->kind > 3 || v->word[0] >= values.size()) return nullptr;
        return &values[v->word[0]];
    }
};

// Two instances on two recording hosts set up alike: one runs the
// one-item helpers, the other the whole-list ones.
struct Side {
    RecordingHost host;
    host::XtraInstance self{};
    explicit Side(bool withLists = true, bool withValues = true) {
        self.lists = withLists ? &host : nullptr;
        self.values = withValues ? &host : nullptr;
    }
};

const std::vector<Item> kMixed = {{Item::kFloat, 1.5},   {Item::kInt, 2},        {Item::kText, 0},
                                  {Item::kFloat, -0.25}, {Item::kFloat, 1e-300}, {Item::kInt, -7}};

struct ReadCase {
    const char* name;
    int32_t refusePosition;
    int32_t count;  // may pass the list's end
    bool withLists, withValues;
};

const ReadCase kReads[] = {
    {"every item", 0, 6, true, true},
    {"GetAt refuses item 4", 4, 6, true, true},
    {"count beyond the list", 0, 9, true, true},
    {"first items only", 0, 2, true, true},
    {"no list service", 0, 6, false, true},
    {"no value service", 0, 6, true, false},
};

TEST(HostIoLists, ReadFloatListMatchesListFloatItemByItem) {
    for (const ReadCase& c : kReads) {
        Side one(c.withLists, c.withValues), whole(c.withLists, c.withValues);
        for (Side* s : {&one, &whole}) s->host.refusePosition = c.refusePosition;
        const nyx::Value a = one.host.List(kMixed), b = whole.host.List(kMixed);
        std::vector<double> want(c.count), got(c.count, 99.0);
        for (int32_t p = 1; p <= c.count; ++p) want[p - 1] = host::ListFloat(&one.self, &a, p);
        host::ReadFloatList(&whole.self, &b, got.data(), c.count);
        EXPECT_EQ(0, std::memcmp(want.data(), got.data(), want.size() * sizeof(double))) << c.name;
        EXPECT_EQ(one.host.log, whole.host.log) << c.name;
        if (c.withLists && c.withValues) {
            EXPECT_FALSE(whole.host.log.empty()) << c.name;
        }
    }
}

TEST(HostIoLists, ReadIntegerListMatchesListIntegerItemByItem) {
    for (const ReadCase& c : kReads) {
        Side one(c.withLists, c.withValues), whole(c.withLists, c.withValues);
        for (Side* s : {&one, &whole}) s->host.refusePosition = c.refusePosition;
        const nyx::Value a = one.host.List(kMixed), b = whole.host.List(kMixed);
        std::vector<int32_t> want(c.count), got(c.count, 99);
        for (int32_t p = 1; p <= c.count; ++p) want[p - 1] = host::ListInteger(&one.self, &a, p);
        host::ReadIntegerList(&whole.self, &b, got.data(), c.count);
        EXPECT_EQ(want, got) << c.name;
        EXPECT_EQ(one.host.log, whole.host.log) << c.name;
    }
}

TEST(HostIoLists, ReadOfNothingTouchesNothing) {
    Side s;
    const nyx::Value list = s.host.List(kMixed);
    double out = 5.0;
    host::ReadFloatList(&s.self, &list, &out, 0);
    host::ReadFloatList(&s.self, &list, nullptr, 3);
    EXPECT_EQ(out, 5.0);
    EXPECT_TRUE(s.host.log.empty());
}

struct AppendCase {
    const char* name;
    std::vector<double> values;
    double refuse;  // the value the host will not make
    bool withLists, withValues;
};

const AppendCase kAppends[] = {
    {"numbers", {0.5, -3.0, 1e300, 0.1}, NAN, true, true},
    {"FromFloat refuses one", {0.5, -3.0, 7.0, 0.1}, -3.0, true, true},
    {"none", {}, NAN, true, true},
    {"no list service", {1.0, 2.0}, NAN, false, true},
    {"no value service", {1.0, 2.0}, NAN, true, false},
};

TEST(HostIoLists, AppendFloatsMatchesAppendFloatItemByItem) {
    for (const AppendCase& c : kAppends) {
        Side one(c.withLists, c.withValues), whole(c.withLists, c.withValues);
        for (Side* s : {&one, &whole}) s->host.refuseValue = c.refuse;
        nyx::Value a = one.host.NewEmpty(), b = whole.host.NewEmpty();
        for (double v : c.values) host::AppendFloat(&one.self, &a, v);
        host::AppendFloats(&whole.self, &b, c.values.data(), static_cast<int32_t>(c.values.size()));
        EXPECT_EQ(one.host.log, whole.host.log) << c.name;
        ASSERT_EQ(one.host.lists[a.word[0]].size(), whole.host.lists[b.word[0]].size()) << c.name;
        for (size_t k = 0; k < one.host.lists[a.word[0]].size(); ++k)
            EXPECT_EQ(one.host.lists[a.word[0]][k].d, whole.host.lists[b.word[0]][k].d) << c.name;
    }
}

TEST(HostIoLists, AppendFloatPairsMatchesAppendFloatOfEachPairInTurn) {
    for (const AppendCase& c : kAppends) {
        Side one(c.withLists, c.withValues), whole(c.withLists, c.withValues);
        for (Side* s : {&one, &whole}) s->host.refuseValue = c.refuse;
        const std::vector<double> first = c.values;
        const std::vector<double> second(c.values.rbegin(), c.values.rend());
        nyx::Value a = one.host.NewEmpty(), b = whole.host.NewEmpty();
        for (size_t k = 0; k < first.size(); ++k) {
            host::AppendFloat(&one.self, &a, first[k]);
            host::AppendFloat(&one.self, &a, second[k]);
        }
        host::AppendFloatPairs(&whole.self, &b, first.data(), second.data(), static_cast<int32_t>(first.size()));
        EXPECT_EQ(one.host.log, whole.host.log) << c.name;
        ASSERT_EQ(one.host.lists[a.word[0]].size(), whole.host.lists[b.word[0]].size()) << c.name;
        for (size_t k = 0; k < one.host.lists[a.word[0]].size(); ++k)
            EXPECT_EQ(one.host.lists[a.word[0]][k].d, whole.host.lists[b.word[0]][k].d) << c.name;
    }
}

TEST(HostIoLists, AppendOfFloatsMatchesItemByItem) {
    const float floats[] = {0.1f, -2.5f, 3.4028235e38f};
    Side one, whole;
    nyx::Value a = one.host.NewEmpty(), b = whole.host.NewEmpty();
    for (float f : floats) host::AppendFloat(&one.self, &a, static_cast<double>(f));
    host::AppendFloats(&whole.self, &b, floats, 3);
    EXPECT_EQ(one.host.log, whole.host.log);
    EXPECT_EQ(whole.host.log.front(), "FromFloat 0.10000000149011612");  // widened, not rounded
    EXPECT_EQ(whole.host.lists[b.word[0]].size(), 3u);
}

struct IntegerAppendCase {
    const char* name;
    std::vector<int32_t> values;
    double refuse;   // the number the host will not make
    int32_t makes;   // FromInteger calls expected of the whole-list helper (-1: not checked)
    bool withLists, withValues;
};

std::vector<int32_t> EveryByteThrice() {
    std::vector<int32_t> v;
    for (int round = 0; round < 3; ++round)
        for (int32_t n = 0; n < 256; ++n) v.push_back(round == 1 ? 255 - n : n);
    return v;
}

const IntegerAppendCase kIntegerAppends[] = {
    {"repeated bytes", {3, 255, 3, 0, 255, 3, 128}, NAN, 4, true, true},
    {"every byte, three times", EveryByteThrice(), NAN, 256, true, true},
    {"wide numbers sharing low bits", {1, 257, 1, -255, 257, 2147483647, -1, 255}, NAN, -1, true, true},
    {"refused number skipped wherever it occurs", {5, 7, 5, 9, 5}, 5.0, 5, true, true},
    {"none", {}, NAN, 0, true, true},
    {"no list service", {1, 2}, NAN, 0, false, true},
    {"no value service", {1, 2}, NAN, 0, true, false},
};

// The whole-list integer helpers build the list the one-item helper builds,
// make each distinct number once, and release every value they made, none
// of them before its last append.
TEST(HostIoLists, AppendIntegersBuildsTheItemByItemListFromSharedValues) {
    for (const IntegerAppendCase& c : kIntegerAppends) {
        const bool bytes = std::all_of(c.values.begin(), c.values.end(), [](int32_t n) { return n >= 0 && n <= 255; });
        for (int form = 0; form < (bytes ? 2 : 1); ++form) {
            const std::string name = std::string(c.name) + (form ? " (uint8_t)" : " (int32_t)");
            Side one(c.withLists, c.withValues), whole(c.withLists, c.withValues);
            for (Side* s : {&one, &whole}) s->host.refuseValue = c.refuse;
            nyx::Value a = one.host.NewEmpty(), b = whole.host.NewEmpty();
            for (int32_t n : c.values) host::AppendInteger(&one.self, &a, n);
            if (form == 0) {
                host::AppendIntegers(&whole.self, &b, c.values.data(), static_cast<int32_t>(c.values.size()));
            } else {
                std::vector<uint8_t> narrow(c.values.begin(), c.values.end());
                host::AppendIntegers(&whole.self, &b, narrow.data(), static_cast<uint32_t>(narrow.size()));
            }
            const std::vector<Item>& want = one.host.lists[a.word[0]];
            const std::vector<Item>& got = whole.host.lists[b.word[0]];
            ASSERT_EQ(want.size(), got.size()) << name;
            for (size_t k = 0; k < want.size(); ++k) {
                EXPECT_EQ(want[k].kind, got[k].kind) << name << " item " << k;
                EXPECT_EQ(want[k].d, got[k].d) << name << " item " << k;
            }
            EXPECT_EQ(whole.host.Alive(), 0) << name;
            EXPECT_EQ(whole.host.misuses, 0) << name;
            EXPECT_EQ(one.host.misuses, 0) << name;
            const auto makes = std::count_if(whole.host.log.begin(), whole.host.log.end(),
                                             [](const std::string& line) { return line.rfind("FromInteger ", 0) == 0; });
            if (c.makes >= 0) {
                EXPECT_EQ(makes, c.makes) << name;
            }
        }
    }
}

TEST(HostIoLists, AppendIntegersOfBytesTakesThemUnsigned) {
    const uint8_t bytes[] = {0, 255, 128};  // a capture file's values: never negative
    Side s;
    nyx::Value b = s.host.NewEmpty();
    host::AppendIntegers(&s.self, &b, bytes, 3u);
    ASSERT_EQ(s.host.lists[b.word[0]].size(), 3u);
    EXPECT_EQ(s.host.lists[b.word[0]][1].d, 255.0);  // not -1
    EXPECT_EQ(std::count(s.host.log.begin(), s.host.log.end(), "FromInteger 255"), 1);
    EXPECT_EQ(s.host.Alive(), 0);
}

}  // namespace
