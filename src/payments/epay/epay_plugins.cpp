#include "payments/epay/epay_plugins.h"

#include <cmath>
#include <cstdlib>

#include "data/catalogue/document_records.h"
#include "data/params/parameters.h"
#include "data/tables/table.h"
#include "foundation/files/directory.h"
#include "foundation/files/path.h"
#include "foundation/format/money.h"
#include "foundation/format/text_routines.h"
#include "foundation/settings/ini_file.h"
#include "sales/tables/table_list.h"

namespace {

constexpr uint32_t kDelta = 0x9E3779B9u;
constexpr int kCycles = 32;
constexpr uint32_t kHalfMask = 0xFFF;
constexpr int kBlockLimit = 1 << 24;

String Cut(const String& text, int length) { return text.Length() > length ? text.Mid(0, length) : text; }

std::array<uint32_t, 4> StoreKey() {
    const String text = StoreKeyText();
    std::array<uint32_t, 4> key{};
    for (int word = 0; word < 4; ++word)
        for (int byte = 0; byte < 4; ++byte)
            key[word] |= static_cast<uint32_t>(static_cast<unsigned char>(text[word * 4 + byte]))
                         << (8 * byte);
    return key;
}

uint32_t Mix(uint32_t half) { return ((((half << 4) & kHalfMask) ^ (half >> 5)) + half); }

int EncipherBlock(int block, const std::array<uint32_t, 4>& key) {
    uint32_t low = static_cast<uint32_t>(block) & kHalfMask, high = static_cast<uint32_t>(block) >> 12;
    uint32_t sum = 0;
    for (int i = 0; i < kCycles; ++i) {
        low = (low + (Mix(high) ^ (sum + key[sum & 3]))) & kHalfMask;
        sum += kDelta;
        high = (high + (Mix(low) ^ (sum + key[(sum >> 11) & 3]))) & kHalfMask;
    }
    return static_cast<int>(high << 12 | low);
}

int DecipherBlock(int block, const std::array<uint32_t, 4>& key) {
    uint32_t low = static_cast<uint32_t>(block) & kHalfMask, high = static_cast<uint32_t>(block) >> 12;
    uint32_t sum = kDelta * kCycles;
    for (int i = 0; i < kCycles; ++i) {
        high = (high - (Mix(low) ^ (sum + key[(sum >> 11) & 3]))) & kHalfMask;
        sum -= kDelta;
        low = (low - (Mix(high) ^ (sum + key[sum & 3]))) & kHalfMask;
    }
    return static_cast<int>(high << 12 | low);
}

// The last n digits of value, at least n digits with leading zeros.
String LastDigits(int64_t value, int n) {
    String text = String::Format("%0*lld", n, static_cast<long long>(value));
    return text.Length() > n ? text.Mid(text.Length() - n, n) : text;
}

std::array<uint32_t, 4> ReadCriptKey(const String& text) {
    std::array<uint32_t, 4> key{};
    std::vector<uint32_t> numbers;
    std::string_view rest = text.View();
    while (true) {
        const size_t comma = rest.find(',');
        const String piece = String(rest.substr(0, comma));
        numbers.push_back(static_cast<uint32_t>(std::strtoul(piece.CStr(), nullptr, 10)));
        if (comma == std::string_view::npos) break;
        rest = rest.substr(comma + 1);
    }
    if (numbers.size() == 4)
        for (int i = 0; i < 4; ++i) key[i] = numbers[i];
    return key;
}

// The scramble's constants: passes, the key chosen per pass (two bits each), the generator.
constexpr int kScramblePasses = 6;
constexpr uint32_t kKeyPattern = 0x9C6;
constexpr uint32_t kGeneratorMultiplier = 1664525u;
constexpr uint32_t kGeneratorIncrement = 1013904223u;
constexpr int kRotation = 9;

}  // namespace

std::vector<String> ListEpayPlugins() {
    std::vector<String> names;
    for (const String& entry : ListDirectory("files\\epay\\*.ini", kListAll)) {
        String name = PathFileName(entry.View());
        const int dot = name.Find(".");
        if (dot >= 0) name = name.Mid(0, dot);
        if (name == "qps") continue;
        names.push_back(name);
    }
    return names;
}

bool IsListedEpayPlugin(std::string_view name) {
    if (name.empty()) return false;
    for (const String& listed : ListEpayPlugins())
        if (listed.View() == name) return true;
    return false;
}

std::optional<EpayPluginConfig> LoadEpayPlugin(std::string_view name) {
    if (name == "qps") return std::nullopt;
    const String path = String("files\\epay\\") + String(name) + ".ini";
    if (!FileExists(path.CStr())) return std::nullopt;
    IniFile file;
    if (!file.Load(path.CStr())) return std::nullopt;
    EpayPluginConfig config;
    config.print_name = Cut(file.GetText("print_name"), 40);
    config.merchant_id = std::strtoll(file.GetText("merchant_id").CStr(), nullptr, 10);
    config.auth_key = Cut(file.GetText("auth_key"), 255);
    config.payment_method = file.GetInt("payment_method");
    config.sms_number = Cut(file.GetText("sms_number"), 31);
    config.barcode_mask = Cut(file.GetText("barcode_mask"), 24);
    config.use_barcode_cript = file.GetInt("use_barcode_cript");
    config.verification_server = Cut(file.GetText("verification_server"), 255);
    config.plugin = Cut(file.GetText("plugin"), 31);
    config.cript_key = ReadCriptKey(file.GetText("cript_key"));
    return config;
}

String StoreKeyText() { return String::FromInt(GetStoreZone()).Md5Hex().Mid(0, 16); }

int EncipherReference(int process) {
    const std::array<uint32_t, 4> key = StoreKey();
    int value = ((process % kReferenceModulus) + kReferenceModulus) % kReferenceModulus;
    // The cipher permutes 24-bit blocks; walking its cycle from a 7-digit value always comes back
    // below the limit.
    do value = EncipherBlock(value, key);
    while (value >= kReferenceModulus);
    return value;
}

std::optional<int> DecipherReference(int64_t reference) {
    // Every reference given out is below 10,000,000; a larger number may lie on a cycle that never
    // comes down, so it names nothing.
    if (reference < 0 || reference >= kReferenceModulus) return std::nullopt;
    const std::array<uint32_t, 4> key = StoreKey();
    int value = static_cast<int>(reference);
    for (int steps = 0; steps < kBlockLimit; ++steps) {
        value = DecipherBlock(value, key);
        if (value < kReferenceModulus) return value;
    }
    return std::nullopt;
}

namespace {

// What a bar code is made of: each value fills a run of its mask letter.
struct BarcodeValues {
    int reference = 0;
    double amount = 0;
    int64_t merchant_id = 0;
};

struct BarcodeField {
    char letter;
    const char* label;
    int64_t (*value)(const BarcodeValues& values);
};

constexpr BarcodeField kBarcodeFields[] = {
    {'t', "Transaction number", [](const BarcodeValues& v) -> int64_t { return v.reference; }},
    {'a', "Amount",
     [](const BarcodeValues& v) -> int64_t {
         return v.amount > 0 ? std::llround(RoundMoney(v.amount) * 100) : 0;
     }},
    {'m', "Merchant ID", [](const BarcodeValues& v) -> int64_t { return v.merchant_id; }},
};

const BarcodeField* FindBarcodeField(char letter) {
    for (const BarcodeField& field : kBarcodeFields)
        if (field.letter == letter) return &field;
    return nullptr;
}

}  // namespace

const char* BarcodeFieldLabel(char letter) {
    const BarcodeField* field = FindBarcodeField(letter);
    return field ? field->label : nullptr;
}

String BuildPaymentBarcode(const EpayPluginConfig& config, int process, double amount) {
    const BarcodeValues values{EncipherReference(process), amount, config.merchant_id};
    const String mask =
        IsBlank(config.barcode_mask.View()) ? String(kDefaultBarcodeMask) : Cut(config.barcode_mask, 24);
    String code;
    for (int i = 0; i < mask.Length();) {
        const char letter = mask[i];
        int run = 1;
        while (i + run < mask.Length() && mask[i + run] == letter) ++run;
        if (letter >= '0' && letter <= '9') {
            for (int k = 0; k < run; ++k) code += letter;
        } else if (const BarcodeField* field = FindBarcodeField(letter)) {
            code += LastDigits(field->value(values), run);
        }
        i += run;
    }
    if (config.use_barcode_cript != 0 && code.Length() == 22)
        code = ScrambleBarcode(code.View(), config.cript_key);
    return code;
}

String BuildSmsCode(const EpayPluginConfig&, int, double) { return String(); }

String ScrambleBarcode(std::string_view digits, const std::array<uint32_t, 4>& key) {
    if (digits.size() != 22) return String(digits);
    std::string code(digits);
    for (int pass = 0; pass < kScramblePasses; ++pass) {
        uint32_t seed = static_cast<uint32_t>(std::strtoul(code.substr(13).c_str(), nullptr, 10));
        seed ^= key[(kKeyPattern >> (2 * pass)) & 3];
        seed ^= (seed << 13) ^ (seed >> 7);
        for (int i = 0; i < 13; ++i) {
            seed = seed * kGeneratorMultiplier + kGeneratorIncrement;
            const int digit = static_cast<int>((seed >> 16) % 10);
            code[i] = static_cast<char>('0' + (code[i] - '0' + digit) % 10);
        }
        code = code.substr(22 - kRotation) + code.substr(0, 22 - kRotation);
    }
    return String(std::string_view(code));
}

std::optional<ReferencedBill> FindProcessByReference(int64_t reference) {
    const std::optional<int> wanted = DecipherReference(reference);
    if (!wanted) return std::nullopt;
    for (int i = 0; i < TableCount(); ++i) {
        const Mesa* table = TableAt(i);
        if (table && table->state.is_open && table->header.process % kReferenceModulus == *wanted)
            return ReferencedBill{table->header.process, table->header.total};
    }
    if (const Table* documents = Table::Lookup(DocHeaderRecord::kTableName)) {
        for (int i = 0; i < documents->Count(); ++i) {
            const std::optional<DocHeaderRecord> header = documents->GetAt<DocHeaderRecord>(i);
            if (header && header->process % kReferenceModulus == *wanted)
                return ReferencedBill{header->process, header->total};
        }
    }
    return std::nullopt;
}
