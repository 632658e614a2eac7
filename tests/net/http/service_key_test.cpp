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

}  // namespace
