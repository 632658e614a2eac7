// Writes the seed inputs of every fuzz target into the folder named on the command line, one folder
// per target, made with the program's own writers from the same small fixtures as the unit tests.
#include <sys/stat.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "api/oserver/oserver_server.h"
#include "data/files/line_format.h"
#include "data/journal/journal_entry.h"
#include "data/tables/table_def.h"
#include "documents/jobs/print_job.h"
#include "foundation/codecs/ovideo_codec.h"
#include "foundation/containers/chunk_list.h"
#include "foundation/crypto/curve_b163.h"
#include "foundation/json/json_value.h"
#include "foundation/trees/xml_node.h"
#include "net/dns/dns_message.h"
#include "net/websocket/websocket_server.h"
#include "sales/registration/registration.h"
#include "sales/tables/mesa.h"
#include "sample_table.h"
#include "ui/graphics/bitmap.h"
#include "ui/graphics/picture_files.h"

namespace {

// Builds sample inputs in memory and writes them as numbered files. main stores the output folder
// in root and then runs one function per group of targets. Each of these assembles its byte
// strings, mostly through the program's own encoders, and passes them to Seeds, which has Seed
// write one file per input under root/target. Root must be set before any group runs, and Video
// also keeps a short-lived model file there. The groups share no other state, so their order is
// free.
std::string root;

// Creates only the last folder level, so root must exist already. An existing folder makes mkdir
// fail harmlessly, an old file of the same number is overwritten, and a file that cannot be opened
// is skipped without a message.
void Seed(const char* target, int number, std::string_view bytes) {
    std::string folder = root + "/" + target;
    mkdir(folder.c_str(), 0755);
    std::string path = folder + "/" + std::to_string(number);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return;
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

// The position in the list becomes the file name, so reordering inputs renames seeds, and
// shortening a list leaves the old higher numbers on disk.
void Seeds(const char* target, const std::vector<std::string>& inputs) {
    for (size_t i = 0; i < inputs.size(); ++i) Seed(target, static_cast<int>(i), inputs[i]);
}

std::string Bytes(const String& text) { return std::string(text.View()); }

void Trees() {
    const char* xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><methodCall><methodName>sale.add</methodName><params>"
        "<param><value><struct><member><name>table</name><value><i4>5</i4></value></member>"
        "<member><name>lines</name><value><array><data><value><string>Soup &amp; bread</string></value>"
        "<value><double>2.5</double></value><value><base64>AAEC</base64></value></data></array></value>"
        "</member></struct></value></param></params></methodCall>";
    std::vector<std::string> inputs{
        xml, "<lines><line><text len=\"4\">Soup</text><seq>7</seq></line></lines>",
        "<?xml version=\"1.0\"?><a b='1' c=\"&#65;&lt;\"><![CDATA[x]]><!-- c --></a>"};
    // The binary form is derived from the parsed XML, so it is added only when the parse succeeds;
    // otherwise the target gets three seeds instead of four.
    if (std::optional<XmlNode> tree = XmlNode::Parse(xml, {.report_errors = false}))
        inputs.push_back(Bytes(tree->ToString(XmlForm::Bml)));
    Seeds("tree", inputs);
    Seeds("json",
          {R"({"methodName":"sale.add","params":[5,{"lines":[1,2.5e3,-0.25]},"Soup \u00e9\n",true,null]})",
           R"([[[[{"a":[]}]]]], "x"])", R"({"op":"announce","uuid":"3f2a","key":"k"})"});
}

void Dns() {
    std::string query = Bytes(*EncodeDnsQuery(0x1234, "mail.example.com", 15));
    // Turns the query into a response: 0x81 sets the response and recursion-desired bits, 0x80
    // below sets recursion available with result code 0. Because query itself is edited, the first
    // seed announces two answers and ends right after its question.
    query[2] = static_cast<char>(0x81);
    query[3] = static_cast<char>(0x80);
    query[7] = 2;  // two answers
    std::string reply = query;
    // An alias to a compressed name, then the mail exchanger.
    reply += std::string("\xC0\x0C\x00\x05\x00\x01\x00\x00\x0E\x10\x00\x02\xC0\x11", 14);
    // 0xC00C points to offset 12, the question's name just behind the header. The data length 9 is
    // 2 bytes of preference (10), 5 for the label mx01 and 2 for a pointer to offset 17, where
    // "example" starts after the five bytes of "mail". The count 21 is explicit because the
    // literal holds zero bytes.
    reply += std::string("\xC0\x0C\x00\x0F\x00\x01\x00\x00\x0E\x10\x00\x09\x00\x0A\x04mx01\xC0\x11", 21);
    std::string address = Bytes(*EncodeDnsQuery(7, "mail.example.com", 1));
    address[2] = static_cast<char>(0x81);
    address[7] = 1;
    // One address record with a lifetime of 0x3C = 60 seconds and 4 data bytes, the loopback
    // address.
    address += std::string("\xC0\x0C\x00\x01\x00\x01\x00\x00\x00\x3C\x00\x04\x7F\x00\x00\x01", 16);
    Seeds("dns", {query, reply, address});
}

void Video() {
    // A clip of two frames of 24 x 16 with a moving square, encoded with its own model.
    std::string input = {24, 0, 16, 0};
    for (int frame = 0; frame < 3; ++frame) {
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 24; ++x) {
                // The 8 x 8 square starts at x = 4, 6 and 8 in frames 0, 1 and 2, so successive
                // frames differ only around its edges.
                bool square = x >= 4 + frame * 2 && x < 12 + frame * 2 && y >= 4 && y < 12;
                // The background is a gradient whose peaks, 40 + 23 * 4 = 132 here and 90 + 15 * 4
                // = 150 below, still fit in a byte.
                input += static_cast<char>(square ? 230 : 40 + x * 4);
                input += static_cast<char>(square ? 40 : 90 + y * 4);
                input += static_cast<char>(square ? 60 : 128);
            }
        input += std::string("\x28\x00", 2);
    }
    // Runs the encoder over memory streams: input is read in place, and the output grows in a
    // buffer that open_memstream allocates and this lambda must free.
    auto encode = [&](const std::string& model_path, bool block_replace, bool coding) {
        std::FILE* in = fmemopen(input.data(), input.size(), "rb");
        char* buffer = nullptr;
        size_t size = 0;
        std::FILE* out = open_memstream(&buffer, &size);
        OVideoEncode(in, out, nullptr, String(model_path.c_str()), block_replace, coding);
        std::fclose(in);
        // Closing flushes the stream; buffer and size are final only after this, so the copy has
        // to come later.
        std::fclose(out);
        std::string bytes(buffer, size);
        std::free(buffer);
        return bytes;
    };
    std::vector<std::string> streams;
    for (bool block_replace : {false, true}) {
        std::string model_path = root + "/video-model";
        // Two passes per setting: the output of this one, made with coding off, is saved as the
        // model file that the second pass reads with coding on. Both must use the same
        // block_replace.
        std::string model = encode("", block_replace, false);
        FILE* file = std::fopen(model_path.c_str(), "wb");
        std::fwrite(model.data(), 1, model.size(), file);
        std::fclose(file);
        // The video target takes its pixel size from this byte: 2 gives 1 + 2 % 4 = 3 and 3 gives
        // 4. As 2 / 4 and 3 / 4 are both 0, either stream switches to size 1 after its second
        // frame.
        streams.push_back(std::string(1, block_replace ? 3 : 2) + encode(model_path, block_replace, true));
        // The model lies directly in root, beside the target folders, and must not stay behind
        // among the seeds.
        std::remove(model_path.c_str());
    }
    Seeds("video", streams);
}

// A PNG of width x height grey pixels of 8 bits, written with zlib.
std::string Png(int width, int height) {
    // PNG stores its numbers with the most significant byte first.
    auto be32 = [](uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                           static_cast<char>(v)};
    };
    // The length counts the data alone, while the checksum covers the type and the data; a decoder
    // that checks either would reject the chunk if they were mixed up.
    auto chunk = [&](const char* type, const std::string& data) {
        std::string body = std::string(type, 4) + data;
        uint32_t crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
        return be32(static_cast<uint32_t>(data.size())) + body + be32(crc);
    };
    std::string raw;
    for (int y = 0; y < height; ++y) {
        // Each PNG row starts with a filter byte; 0 means the pixels are stored unfiltered.
        raw += '\0';
        for (int x = 0; x < width; ++x) raw += static_cast<char>(x * 50 + y * 20);
    }
    // compress needs room for the worst case and then replaces packed_size with the real length,
    // to which the string is cut below.
    uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(packed_size, '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &packed_size,
             reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()));
    packed.resize(packed_size);
    // After width and height come bit depth 8, colour type 0 (grey) and zeros for compression,
    // filter and interlace.
    std::string header = be32(static_cast<uint32_t>(width)) + be32(static_cast<uint32_t>(height)) +
                         std::string("\x08\0\0\0\0", 5);
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", packed) +
           chunk("IEND", "");
}

void Pictures() {
    Bitmap bitmap(6, 4, 3);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) bitmap.PlotRGB(x, y, x * 40, y * 60, 200);
    std::string bmp = Bytes(bitmap.WriteBmp(false));
    // A 2 x 2 TGA of 32 bits, and the smallest PNG: one grey pixel.
    std::string tga("\0\0\2\0\0\0\0\0\0\0\0\0\2\0\2\0\x20\x08", 18);
    // 2 x 2 pixels of 4 bytes make 16.
    tga += std::string(16, '\x7F');
    std::string png = Png(5, 3);
    Seeds("picture", {bmp, Bytes(ScramblePicture(bmp, 0x1234567)), tga, png});
}

// Lays out one record in memory by the field order of SampleDef, so a change there must be
// followed here. The copies use in-memory widths, 4 bytes for integers and 8 for the price, not
// the declared sizes such as 6 and 7. The name is copied without a length check and must fit its
// field of 10.
String SampleRecord(const TableDef& def, int32_t code, const char* name, double price) {
    String record;
    record.Resize(def.RecordSize());
    // Clears the bytes behind a short name and any gaps, so that equal arguments give equal seeds.
    std::memset(record.Buffer(), 0, def.RecordSize());
    std::memcpy(record.Buffer() + def.FieldAt(0)->offset, &code, 4);
    std::memcpy(record.Buffer() + def.FieldAt(1)->offset, name, std::strlen(name));
    std::memcpy(record.Buffer() + def.FieldAt(2)->offset, &price, 8);
    const int32_t day = 43464, paid = 1, count = 3;
    std::memcpy(record.Buffer() + def.FieldAt(3)->offset, &day, 4);
    std::memcpy(record.Buffer() + def.FieldAt(4)->offset, &paid, 4);
    std::memcpy(record.Buffer() + def.FieldAt(5)->offset, &count, 4);
    return record;
}

void TablesAndJournal() {
    auto def = SampleDef();
    LineFormat format(*def);
    String one = SampleRecord(*def, 1, "soup", 2.5), two = SampleRecord(*def, 2, "steak", 14.75);
    std::string lines = Bytes(format.Line(one.CStr())) + Bytes(format.Line(two.CStr()));
    // The table-file target reads the low bit of the first byte: 1 loads the lines as terminal 1,
    // 2 loads the same lines as terminal 2.
    Seeds("table_file", {std::string(1, '\1') + lines, std::string(1, '\2') + lines});

    // Joins the entries in the given order, closes the list with the end marker and puts one byte
    // in front of the serialized result.
    auto packet = [](std::initializer_list<String> entries) {
        ChunkList list;
        for (const String& entry : entries) list.Add(entry.View());
        list.Add(MakeEndMarker().View());
        return std::string(1, static_cast<char>(52)) + Bytes(list.Serialize());
    };
    auto record = [&](const String& bytes, uint8_t flags) {
        return MakeRecordEntry(
            def->Name().View(), flags,
            {reinterpret_cast<const uint8_t*>(bytes.CStr()), static_cast<size_t>(def->RecordSize())});
    };
    Seeds("journal_packet", {packet({record(one, kRecordChanged), record(two, kRecordChanged),
                                     MakeFileEntry(0, FileMode::Write, "temp\\orvt0012.000", "image")}),
                             packet({record(one, kRecordErased)})});
}

void PrintJobs() {
    PrintJob job;
    job.AddControl(PrintCode::StartDocument);
    job.AddCentredLine("Orvanto");
    job.AddRule(1);
    job.AddLine("2 Soup          5.00");
    job.AddDoubleLine("TOTAL 5.00");
    job.AddQrCode("https://till.example/doc/1", 1, 3);
    job.AddControl(PrintCode::EndDocument);
    // Brackets a block of three lines between the on and off codes, so the seed has several lines
    // inside the upside-down state.
    PrintJob upside;
    upside.AddControl(PrintCode::UpsideDownOn);
    upside.AddTextBlock("one\ntwo\nthree");
    upside.AddControl(PrintCode::UpsideDownOff);
    Seeds("print_job", {Bytes(job.Serialize()), Bytes(upside.Serialize())});
}

void TableImages() {
    Mesa mesa(5, 1, true);
    mesa.Open(3, 2, 4711);
    LineItem item;
    item.operation_type = 1;
    item.product_code = 20;
    item.qnt = 2;
    item.base_price = 12;
    item.tax = 10;
    item.warehouse_code = 1;
    // Six bytes take in the terminating zero of the five characters.
    std::memcpy(item.relation_time, "00:00", 6);
    OrderLine* menu = mesa.lines.Append(item);
    // The item is reused, so the component differs from its parent line only in the product code.
    item.product_code = 21;
    (void)menu->AddComponent(item);
    mesa.SetClient("B12345678", "Ana", "Rua 1");
    mesa.SetGivenName("Window");
    mesa.RecalcTotal();
    String image = mesa.BuildImage();
    std::vector<CloseElement> elements;
    // Fills a second table from the image. It is built with the same arguments as the tables in
    // the table-image target, and the element owns it.
    elements.push_back({std::make_unique<Mesa>(5, 1, true), PaymentSet()});
    (void)elements.back().mesa->ApplyImage(image.View());
    // That target hands every input to both the message parser and ApplyImage, so one folder
    // serves both formats.
    Seeds("table_image", {Bytes(image), Bytes(BuildRegistrationMessage(5, false, elements, image.View()))});
}

// Builds a client frame: first byte, length with the mask bit 0x80, four mask bytes, masked
// payload. Only the two shorter length forms are written, so a payload must stay below 65536
// bytes.
std::string Masked(uint8_t first, const std::string& payload) {
    std::string frame(1, static_cast<char>(first));
    const uint8_t mask[4] = {0x11, 0x22, 0x33, 0x44};
    if (payload.size() < 126) {
        frame += static_cast<char>(0x80 | payload.size());
    } else {
        // The marker 126 announces a 16-bit length, high byte first: 300 bytes give 0xFE, 0x01,
        // 0x2C.
        frame += static_cast<char>(0x80 | 126);
        frame += static_cast<char>(payload.size() >> 8);
        frame += static_cast<char>(payload.size() & 255);
    }
    frame.append(reinterpret_cast<const char*>(mask), 4);
    // XOR with the mask repeated every four bytes; the receiver applies the same step to get the
    // text back.
    for (size_t i = 0; i < payload.size(); ++i) frame += static_cast<char>(payload[i] ^ mask[i % 4]);
    return frame;
}

void Servers() {
    const std::string auth = "Authorization: Basic dGlsbDpzZWNyZXQ=\r\n";
    // Content-Length 11 covers the 8 characters of the element plus three line-end bytes, so the
    // GET behind it is a second request on the same connection. The OPTIONS request alone carries
    // no credentials.
    Seeds("http", {"GET /index.html HTTP/1.1\r\nHost: till\r\n" + auth + "Accept-Encoding: gzip\r\n\r\n",
                   "POST /RPC2 HTTP/1.1\r\n" + auth + "Content-Length: 11\r\nConnection: keep-alive\r\n\r\n" +
                       "<a>b</a>\r\n\nGET / HTTP/1.0\r\n" + auth + "\r\n",
                   "OPTIONS * HTTP/1.1\r\n\r\n", "GET /../orvanto.ini HTTP/1.1\r\n" + auth + "\r\n"});
    // The second seed splits "fragment" into an unfinished text frame (0x01) and a final
    // continuation (0x80) with a ping (0x89) between them. The third needs the 16-bit length for
    // its 300 bytes and closes with code 0x03E8 = 1000.
    Seeds("websocket",
          {Masked(0x81, "hello"), Masked(0x01, "frag") + Masked(0x89, "ping") + Masked(0x80, "ment"),
           Masked(0x82, std::string(300, 'b')) + Masked(0x88, "\x03\xE8")});
    std::string format(20, '\0');
    format[0] = 0;  // SetPixelFormat: 16 bits, true colour 5-6-5
    const uint8_t pixel[16] = {16, 16, 0, 1, 0, 31, 0, 63, 0, 31, 11, 5, 0, 0, 0, 0};
    // The pixel format starts at byte 4, after the message type and three padding bytes.
    std::memcpy(&format[4], pixel, sizeof pixel);
    std::string encodings("\x02\0\0\x02\0\0\0\x06\0\0\0\0", 12);
    // Asks for the whole 0x50 x 0x28 = 80 x 40 area, the size of the target's bitmap, without the
    // incremental flag.
    std::string update("\x03\0\0\0\0\0\0\x50\0\x28", 10);
    std::string key("\x04\1\0\0\0\0\xFF\x0D", 8);
    std::string pointer("\x05\1\0\x0A\0\x0A", 6);
    // The literal is split because "a", "b" and "c" are hex digits and would otherwise be read as
    // part of the \x03 escape.
    std::string cut(
        "\x06\0\0\0\0\0\0\x03"
        "abc",
        11);
    // The first byte sets the read size in the VNC target: 1 + 8 % 64 = 9, so the 12-byte version
    // line arrives in two pieces. The last seed below starts with 0 and arrives byte by byte.
    std::string start = std::string(1, '\x08') + "RFB 003.003\n" + std::string(1, '\1');
    Seeds("vnc", {start + encodings + update + key + pointer + cut, start + format + update + update,
                  std::string(1, '\0') + "RFB 003.008\n"});
    // An odd lead byte makes the record target seal what follows; in the all-zero seed every lead
    // byte is even, so its records go to the receiver as they are.
    Seeds("tunnel_record", {std::string("\1hello\0", 7) + std::string(256, 'r'), std::string(512, '\0')});
    // A hello whose point is the base point, and a device key text.
    auto words = [](const EcWords& value) {
        std::string bytes;
        for (uint32_t word : value)
            for (int b = 0; b < 4; ++b) bytes += static_cast<char>(word >> (8 * b));
        return bytes;
    };
    const EcPoint& base = EcBasePoint();
    // Four values of 24 bytes in the order the hello target loads them, point x and y and then the
    // two signature halves, followed by 32 message bytes. The first half equals the group order,
    // just past the valid range for a signature.
    std::string hello =
        words(base.x) + words(base.y) + words(EcOrder()) + words(base.x) + std::string(32, '\x5A');
    std::string certificate = "0A-00000001-42313633-000000A3-00000000-DEADBEEF-" + std::string(47, '0') +
                              "1" + "-ABCDEF" + std::string(42, '0');
    // Brings the long groups to six, each 48 digits wide like the 47 + 1 and 6 + 42 digits above.
    for (int i = 0; i < 4; ++i) certificate += "-" + std::string(48, '0');
    Seeds("tunnel_hello", {hello, certificate});
}

void ApiAndClient() {
    // Writes the least significant byte first, whatever the byte order of the machine.
    auto word = [](uint32_t value) {
        std::string bytes;
        for (int b = 0; b < 4; ++b) bytes += static_cast<char>(value >> (8 * b));
        return bytes;
    };
    // Builds one call as a tree: the object number, the method name and a list with one "p"
    // element per argument.
    auto request = [](int object, const char* method, std::initializer_list<const char*> pars) {
        XmlNode tree(String("msg"));
        XmlNode* body = tree.AddElement("data");
        body->AddInt("object", object);
        body->AddText("method", method);
        XmlNode* list = body->AddElement("pars");
        for (const char* value : pars) list->AddText("p", value);
        return tree;
    };
    XmlNode create = request(0, "CreateObject", {"OBitmap", "0"});
    XmlNode plot = request(1, "Init", {"8", "4"});
    // In the text form each compact tree ends with the byte 0x03, which separates the three calls.
    std::string text = std::string(1, '\x10') + Bytes(create.ToString(XmlForm::Compact)) + '\x03' +
                       Bytes(plot.ToString(XmlForm::Compact)) + '\x03' +
                       Bytes(request(0, "QueryInterface", {}).ToString(XmlForm::Compact)) + '\x03';
    // The opening is 32 bytes, the magic word and 28 zeros; after it each tree follows as magic
    // word, body length and body.
    std::string binary = std::string(1, '\x07') + word(kOServerOpeningMagic) + std::string(28, '\0');
    for (const XmlNode* tree : {&create, &plot}) {
        String body = tree->ToString(XmlForm::Bml);
        binary += word(kOServerFrameMagic) + word(static_cast<uint32_t>(body.Length())) + Bytes(body);
    }
    Seeds("oserver", {text, binary});
    // The three replies end their bodies in different ways: by a length of 5, by a zero chunk with
    // a trailer, and by the end of the data. The last also uses the older date form with a
    // two-digit year.
    Seeds("http_reply",
          {"\x05HTTP/1.1 200 OK\r\nContent-Length: 5\r\nDate: Sun, 06 Nov 1994 08:49:37 GMT\r\n\r\nhello",
           "\x02HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nWiki\r\n0\r\nX-Trailer: 1\r\n\r\n",
           "\x20HTTP/1.0 302 Found\r\nLocation: /other\r\nExpires: Sunday, 06-Nov-94 08:49:37 "
           "GMT\r\n\r\nbody to the end"});
}

void Queries() {
    // The second query assigns x and uses it in the statement after the semicolon.
    Seeds("query", {"Group(Select(Filter(qitems,price,<,10),code,name),count)",
                    "x = Filter(qitems,area,=,1); Join(x,qareas,area)", "cheap", "Union(loop,again)",
                    "Sort(Filter(qitems,name,like,translate(\"s*\")),price,descending)", "Query(0)"});
}

// Lengths are given explicitly because the closing zeros belong to the messages, and the last one
// begins with a zero byte and would otherwise come out empty.
void NetMessages() {
    // A lock request, a release, a counter request and a user message, from terminal 2 to the master.
    Seeds("net_message", {std::string("\1\2\2MESA5\0", 9), std::string("\1\2\3MESA5\0", 9),
                          std::string("\1\2\x22\0\0\0\1\0\0\0", 10), std::string("\0\2\x16hello\0", 9)});
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds FOLDER\n");
        return 2;
    }
    // Every Seed call builds its path from this, so it is set, and the folder made, before the
    // first group.
    root = argv[1];
    mkdir(root.c_str(), 0755);
    Trees();
    Dns();
    Video();
    Pictures();
    TablesAndJournal();
    PrintJobs();
    TableImages();
    Servers();
    Queries();
    NetMessages();
    ApiAndClient();
    return 0;
}
