#pragma once
// Payment plug-ins: one settings file "files\epay\<name>.ini" per outside payment service (a wallet
// paid from a phone), whose block on the bill carries a payment bar code of digits. The bar code
// holds the bill's reference, a 7-digit cipher of its process number under the store key, which the
// service's callbacks send back; FindProcessByReference turns it into the open table or today's
// document it names. "qps" is the payment service's own file and never a plug-in.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "foundation/text/string.h"

// The settings of one payment plug-in file; zeros and empty texts for absent keys.
struct EpayPluginConfig {
    String print_name;                    // at most 40 characters
    int64_t merchant_id = 0;              // decimal
    String auth_key;                      // at most 255
    int payment_method = 0;               // the payment method its payments are booked under
    String sms_number;                    // at most 31
    String barcode_mask;                  // at most 24; blank: the default mask
    int use_barcode_cript = 0;            // scramble 22-digit bar codes with the cript key
    String verification_server;           // at most 255
    String plugin;                        // at most 31; blank: "obrowser"
    std::array<uint32_t, 4> cript_key{};  // exactly four numbers, else all 0
};

inline constexpr const char* kDefaultBarcodeMask = "mmmmmmmmmmmmtttttttaaaaa";
// References are 7 digits: process numbers modulo this.
inline constexpr int kReferenceModulus = 10000000;

// The names of the plug-in files, in the listing's order ("qps" left out).
std::vector<String> ListEpayPlugins();
// Whether the name is one ListEpayPlugins gives: only such a name may come from outside.
bool IsListedEpayPlugin(std::string_view name);
// The plug-in's settings; nullopt for "qps" or a missing file.
std::optional<EpayPluginConfig> LoadEpayPlugin(std::string_view name);

// The first 16 characters of the MD5 text of the store number.
String StoreKeyText();
// The reference of a process number under the store key.
int EncipherReference(int process);
// The process number modulo 10,000,000 that a reference stands for; nullopt for a reference that no
// process gives (negative or above 9,999,999).
std::optional<int> DecipherReference(int64_t reference);

// The label of a bar-code mask letter ("Transaction number", "Amount", "Merchant ID"), or null for
// a letter that is no field (digits stand for themselves, other letters are left out).
const char* BarcodeFieldLabel(char letter);
// The bar code of the bill of process for amount, by the plug-in's mask.
String BuildPaymentBarcode(const EpayPluginConfig& config, int process, double amount);
// The SMS payment code: always empty.
String BuildSmsCode(const EpayPluginConfig& config, int process, double amount);
// Scrambles a 22-digit text with the key (other texts are returned unchanged).
String ScrambleBarcode(std::string_view digits, const std::array<uint32_t, 4>& key);

struct ReferencedBill {
    int process = 0;
    double amount = 0;  // the open table's total, or the document's
};
// The open table (first in table-list order), else today's document, whose process the reference
// names; nullopt when none does.
std::optional<ReferencedBill> FindProcessByReference(int64_t reference);
