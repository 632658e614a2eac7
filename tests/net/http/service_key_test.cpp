#include "net/http/service_key.h"

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>

#include "foundation/crypto/aes128.h"
#include "foundation/crypto/hmac.h"
#include "foundation/settings/program_settings.h"
#include "support/fake_clock.h"

namespace {

const std::string kMaster(16, 'M');
const std::string kKey = "0123456789abcdef";

class ServiceKey : public ::testing::Test {
  protected:
    void SetUp() override {
        Aes128 aes;
        ASSERT_TRUE(aes.SetKey(kMaster));
        uint8_t enciphered[16];
        ASSERT_TRUE(aes.EncryptBlock(reinterpret_cast<const uint8_t*>(kKey.data()), enciphered));
        ProgramSettings.Set("ServiceMasterKey", String(kMaster).Base64Encode().Data());
        ProgramSettings.Set("ServiceKeys28", String::FromBytes(enciphered, 16).Base64Encode().Data());
        ClearServiceNonces();
    }

    // The nonce of a reply's challenge.
    static std::string NonceOf(const HttpMessage& reply) {
        std::smatch match;
        std::string text(reply.authenticate.View());
        if (!std::regex_match(text, match, std::regex(R"re(ServiceAuth realm="Orvanto", nonce="([^"]+)")re")))
            return {};
        return std::string(String(match[1].str().c_str()).Base64Decode().View());
    }
    static std::unique_ptr<HttpMessage> Answering(const std::string& nonce, const std::string& key = kKey) {
        auto request = std::make_unique<HttpMessage>();
        auto code = HmacSha1(nonce, key);
        request->AddField(
            "X-ServiceAuthorization",
            String::FromBytes(code.data(), static_cast<int>(code.size())).Base64Encode().View());
        return request;
    }

    FakeClock clock_;
};

TEST_F(ServiceKey, ANonceAnswersOnceAndEveryProtectedReplyCarriesTheNext) {
    HttpMessage bare, first;
    EXPECT_FALSE(CheckServiceKey("", "RequestServer.Order", bare, first));
    std::string nonce = NonceOf(first);
    ASSERT_EQ(nonce.size(), 16u);

    HttpMessage accepted;
    EXPECT_TRUE(CheckServiceKey("", "requestserver.ORDER", *Answering(nonce), accepted));
    EXPECT_EQ(NonceOf(accepted).size(), 16u);
    EXPECT_NE(NonceOf(accepted), nonce);

    HttpMessage replayed;
    EXPECT_FALSE(CheckServiceKey("", "RequestServer.Order", *Answering(nonce), replayed));
    HttpMessage wrong_key;
    EXPECT_FALSE(CheckServiceKey("", "RequestServer.Order", *Answering(NonceOf(replayed), "fedcba9876543210"),
                                 wrong_key));
}

TEST_F(ServiceKey, UnprotectedCallsPassWithoutChallenge) {
    for (const char* method : {"Query", "{}", "Radio.Table.GetState"}) {
        HttpMessage request, reply;
        EXPECT_TRUE(CheckServiceKey("/RPC3", method, request, reply)) << method;
        EXPECT_TRUE(reply.authenticate.IsEmpty()) << method;
    }
}

TEST_F(ServiceKey, ANonceExpiresAfterAnHour) {
    HttpMessage first;
    EXPECT_FALSE(CheckServiceKey("", "RequestServer.Order", HttpMessage(), first));
    clock_.AdvanceMs(kNonceLifetimeMs + 1);
    HttpMessage late;
    EXPECT_FALSE(CheckServiceKey("", "RequestServer.Order", *Answering(NonceOf(first)), late));
    // One issued just in time still answers.
    clock_.AdvanceMs(kNonceLifetimeMs);
    HttpMessage in_time;
    EXPECT_TRUE(CheckServiceKey("", "RequestServer.Order", *Answering(NonceOf(late)), in_time));
}

// A flood of unanswered calls keeps at most kNoncesPerClient nonces of its address: the oldest go,
// and the hand-held at another address answers its own nonce as before. A nonce answers only the
// address it was given to.
TEST_F(ServiceKey, UnansweredNoncesAreBoundedPerAddressAndAnswerOnlyTheirOwn) {
    const auto from = [](uint32_t address) {
        auto request = std::make_unique<HttpMessage>();
        request->peer_address = address;
        return request;
    };
    const auto answering_from = [](const std::string& nonce, uint32_t address) {
        auto request = Answering(nonce);
        request->peer_address = address;
        return request;
    };
    constexpr uint32_t kFlood = 0x0a000001, kHandHeld = 0x0a000002;
    HttpMessage held;
    EXPECT_FALSE(CheckServiceKey("", "RequestServer.Order", *from(kHandHeld), held));
    HttpMessage first_flooded;
    EXPECT_FALSE(CheckServiceKey("", "RequestServer.Order", *from(kFlood), first_flooded));
    HttpMessage last_flooded;
    for (int i = 0; i < kNoncesKept + 100; ++i) {
        last_flooded.authenticate = String();
        EXPECT_FALSE(CheckServiceKey("", "RequestServer.Order", *from(kFlood), last_flooded));
    }
    HttpMessage reply;
    EXPECT_FALSE(
        CheckServiceKey("", "RequestServer.Order", *answering_from(NonceOf(first_flooded), kFlood), reply));
    reply.authenticate = String();
    EXPECT_FALSE(CheckServiceKey("", "RequestServer.Order", *answering_from(NonceOf(held), kFlood), reply));
    reply.authenticate = String();
    EXPECT_TRUE(CheckServiceKey("", "RequestServer.Order", *answering_from(NonceOf(held), kHandHeld), reply));
    HttpMessage flooded_reply;
    EXPECT_TRUE(CheckServiceKey("", "RequestServer.Order", *answering_from(NonceOf(last_flooded), kFlood),
                                flooded_reply));
}

}  // namespace
