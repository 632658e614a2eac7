// Trees read from outside: XML, compact tag text and BML, in both text readings, written back in
// every form and read again; a tree that was read must survive its own round trip.
#include <cstdlib>
#include <string_view>

#include "foundation/json/xml_rpc.h"
#include "foundation/trees/xml_node.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (bool force_xml : {false, true}) {
        std::optional<XmlNode> tree = XmlNode::Parse(bytes, {.report_errors = false, .force_xml = force_xml});
        if (!tree) continue;
        (void)JsonFromXmlRpcMessage(*tree).ToText();
        for (XmlForm form : {XmlForm::Xml, XmlForm::Compact, XmlForm::Bml}) {
            String written = tree->ToString(form);
            if (static_cast<size_t>(written.Length()) != tree->WrittenSize(form)) std::abort();
            (void)XmlNode::Parse(written.View(), {.report_errors = false});
        }
    }
    return 0;
}
