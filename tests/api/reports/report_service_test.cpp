#include "api/reports/report_service.h"

#include <gtest/gtest.h>

#include <string>

#include "data/access/password_scramble.h"
#include "data/catalogue/employee_records.h"
#include "foundation/crypto/hash.h"
#include "support/site_tables.h"

namespace {

constexpr const char* kSalt = "RtyubWqpeLozaGmeTicaDurpoQwelA";

XmlNode Call(const std::string& user, const std::string& token, const std::string& hash) {
    XmlReadOptions options;
    options.force_xml = true;
    const std::string text = "<?xml version=\"1.0\"?><methodCall><params><param><value>" + user +
                             "</value></param><param><value>" + token + "</value></param><param><value>" +
                             hash + "</value></param></params></methodCall>";
    std::optional<XmlNode> tree = XmlNode::Parse(text, options);
    EXPECT_TRUE(tree);
    return tree ? std::move(*tree) : XmlNode();
}

std::string Md5(const std::string& text) { return std::string(Md5HexOfBuffer(text).View()); }

class ReportLoginTest : public testing::Test {
  protected:
    void SetUp() override {
        // Employee 1 is "Ana" by name; employee 7's internal name is also "Ana": it is tried first.
        EmployeeRecord first{};
        first.code = 1;
        CopyText(first.name, "Ana");
        CopyText(first.internal_name, "Boss");
        first.passwfo = ScramblePassword(1111);
        site_.Put(first);
        EmployeeRecord seventh{};
        seventh.code = 7;
        CopyText(seventh.name, "Ana Vidal");
        CopyText(seventh.internal_name, "Ana");
        seventh.passwfo = ScramblePassword(1111);
        site_.Put(seventh);
    }
    SiteTables site_;
};

// The service login is a login of its own: it never stands for employee 1, whose code a bare result
// of 1 would share.
TEST_F(ReportLoginTest, TheServiceLoginIsNoEmployee) {
    const std::optional<ReportLogin> service =
        CheckReportLogin(Call("", "t1", Md5(std::string("t1") + kSalt)));
    ASSERT_TRUE(service);
    EXPECT_EQ(service->kind, ReportLogin::Kind::Service);
    EXPECT_EQ(service->employee, 0);
    EXPECT_FALSE(CheckReportLogin(Call(" ", "t2", Md5(std::string("t2") + "another salt"))));
}

TEST_F(ReportLoginTest, EmployeesByInternalNameFirstAndTokensOnce) {
    const std::string hash = Md5(std::string("Ana1111t3") + kSalt);
    const std::optional<ReportLogin> login = CheckReportLogin(Call("Ana", "t3", hash));
    ASSERT_TRUE(login);
    EXPECT_EQ(login->kind, ReportLogin::Kind::Employee);
    EXPECT_EQ(login->employee, 7);
    EXPECT_FALSE(CheckReportLogin(Call("Ana", "t3", hash))) << "a replayed token";
    // A failed hash uses the token up too.
    EXPECT_FALSE(CheckReportLogin(Call("Ana", "t4", "0")));
    EXPECT_FALSE(CheckReportLogin(Call("Ana", "t4", Md5(std::string("Ana1111t4") + kSalt))));
    EXPECT_FALSE(CheckReportLogin(XmlNode(String("methodCall"))));
}

}  // namespace
