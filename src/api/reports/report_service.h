#pragma once
// The XML-RPC report service: "ReportServer.GetReportList", "ReportServer.GetReportParams" and
// "ReportServer.GetReport" let an outside client list the site's reports, describe a report's
// parameter form and fetch the report as text or HTML. Every call logs in with a user name, a token
// used once and an MD5 hash over them and the salt of the setting "ReportServiceSalt".
#include <optional>

#include "foundation/text/string.h"
#include "foundation/trees/xml_node.h"

// Who a login identified. A blank user is the service itself: it is no employee, so it has no
// employee's rights; it may see the reports that no access level restricts.
struct ReportLogin {
    enum class Kind : uint8_t { Service, Employee };
    Kind kind = Kind::Service;
    int employee = 0;
};
// The caller of the request, or nullopt: no "params", a token seen before (every token is kept once
// presented, whatever the outcome) or a hash that matches nobody.
std::optional<ReportLogin> CheckReportLogin(const XmlNode& call);

void GetReportList(const XmlNode& call, XmlNode& response);
void GetReportParams(const XmlNode& call, XmlNode& response);
void GetReport(const XmlNode& call, XmlNode& response);

// "Radio.Table.GetState": the call's one integer parameter names a table, whose radio state is the
// answer; a call of another form, or a table that does not exist, gets an empty response. It needs
// no report login: the endpoint's own credentials guard it.
void GetTableStateRpc(const XmlNode& call, XmlNode& response);

// Adds the three report methods and "Radio.Table.GetState" (served in call variant 3 only) to the
// XML-RPC endpoint.
void RegisterReportServiceMethods();
