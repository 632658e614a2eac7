/*
 * Checks which text stands for the reason of a cancellation or transfer, given a stored code and
 * what was typed. The fixture fills the parameter table with coded reasons, and the tests look
 * them up singly and as a list.
 */
#include "sales/auxdocs/aux_documents.h"

#include <gtest/gtest.h>

#include "data/catalogue/parameter_records.h"
#include "support/master_folder.h"
#include "support/site_tables.h"

namespace {

class ReasonsTest : public MasterFolderTest {
  protected:
    void SetUp() override {
        MasterFolderTest::SetUp();
        // Code 1 exists under both types with different texts, so a lookup that ignored the type
        // would be caught. Codes are right-aligned in three characters.
        Put("CATP", "  1", "Spilled", false);
        Put("CATP", "  2", "Old reason", true);
        Put("TRTP", "  1", "Party joined", false);
    }
    void Put(const char* type, const char* code, const char* description, bool deleted) {
        TypedParamRecord record;
        CopyText(record.param_type, type);
        CopyText(record.code, code);
        CopyText(record.description, description);
        record.deleted = deleted ? 1 : 0;
        site_.Put(record);
    }

    SiteTables site_;
};

TEST_F(ReasonsTest, ACodedReasonIsItsDescriptionElseTheTypedTextElseOther) {
    struct Case {
        ReasonKind kind;
        const char* text;
        int code;
        const char* expected;
    } cases[] = {
        {ReasonKind::Cancellation, "typed", 1, "Spilled"},
        {ReasonKind::Transfer, "", 1, "Party joined"},
        {ReasonKind::Cancellation, "cold", 0, "cold"},
        {ReasonKind::Cancellation, "cold", 9, "cold"},  // no such reason
        {ReasonKind::Cancellation, "  \t", 0, "Other"},
        {ReasonKind::Cancellation, "", 0, "Other"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReasonText(c.kind, c.text, c.code), String(c.expected)) << c.text << " " << c.code;
    // Code 0 means that no coded reason was chosen: the lookup yields nothing, and the fallback to
    // Other belongs to ReasonText alone.
    EXPECT_FALSE(ReasonDescription(ReasonKind::Cancellation, 0));
}

TEST_F(ReasonsTest, TheListsLeaveDeletedReasonsOut) {
    const std::vector<ReasonEntry> reasons = ListReasons(ReasonKind::Cancellation);
    // Code 2 is marked deleted, which leaves one of the two cancellation reasons to choose from.
    ASSERT_EQ(reasons.size(), 1u);
    EXPECT_EQ(reasons[0].code, 1);
    EXPECT_EQ(reasons[0].description, String("Spilled"));
    // A reason deleted since it was chosen still describes what was stored with it.
    EXPECT_EQ(ReasonText(ReasonKind::Cancellation, "", 2), String("Old reason"));
}

}  // namespace
