// Messages built to be hard to parse, at 2 MiB each: ParseMessage takes time and memory in
// proportion to them. The work is a fraction of a second and about two to three times the
// message on a quiet machine (bench/parse_bench.sh gives the figures); the bounds here are
// far above that, so that only a parser gone quadratic or copying without end fails them on
// a slow shared machine.

#include "receive_message_hostile.h"

#include <gtest/gtest.h>

#include <string>

#include "core/receive/message_parse.h"

namespace {

constexpr std::size_t kSize = 2u << 20;

class HostileMessageTest : public ::testing::TestWithParam<zelhostile::Case> {};

TEST_P(HostileMessageTest, ParsesInTimeAndMemoryInProportion) {
    const zelhostile::Measurement m = zelhostile::Measure(GetParam(), kSize, 60);
    ASSERT_TRUE(m.finished) << "the parse died or took more than 60 s";
    EXPECT_LT(m.seconds, 10.0);
    EXPECT_LT(m.memoryRatio, 20.0) << "peak memory growth over the message size";
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileMessageTest, ::testing::ValuesIn(zelhostile::Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Past 1000 entities the rest of a container is one attachment of its lines as received: a
// message of many tiny parts cannot give an attachment for every few bytes, and nothing of
// it is lost.
TEST(HostileMessage, PartsPastTheLimitAreOneAttachment) {
    std::string message = "Content-Type: multipart/mixed; boundary=b\r\n\r\n";
    std::string rest;  // what comes after the delimiter of the 1000th entity
    for (int k = 0; k < 1500; ++k) {
        const std::string part = "\r\npart " + std::to_string(k) + "\r\n";
        message += "--b\r\n" + part;
        if (k == 999)
            rest = part;
        else if (k > 999)
            rest += "--b\r\n" + part;
    }
    message += "--b--\r\nepilogue\r\n";
    const zel::ParsedMessage m = zel::ParseMessage(message);
    EXPECT_EQ(m.body, "part 0\r\n");
    ASSERT_EQ(m.parts.size(), 999u);  // the 998 after the body, then one holding the rest
    EXPECT_EQ(m.parts[997].content, "part 998\r\n");
    EXPECT_TRUE(m.parts.back().content == rest)
        << "the lines after the delimiter of the 1000th entity";
    EXPECT_EQ(m.parts.back().encoding, "");
}

// Containers nested past 24 levels: the deepest is kept as text, once.
TEST(HostileMessage, DeepNestingEndsInOneTextPart) {
    const std::string message = zelhostile::NestedDistinct(20000);
    const zel::ParsedMessage m = zel::ParseMessage(message);
    EXPECT_TRUE(m.body.starts_with("--b24\r\nContent-Type: multipart/mixed; boundary=b25\r\n"));
    EXPECT_TRUE(m.parts.empty());
}

}  // namespace
