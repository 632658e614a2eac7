// Costs of the signature, curve, random and archive code on one terminal.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/crypto/curve_b163.h"
#include "foundation/crypto/document_signature.h"
#include "foundation/crypto/random.h"
#include "foundation/zip/zip_writer.h"

namespace {

// Holds a signing key pair in a temporary folder of its own for as long as the object lives; a
// failure to set up the keys ends the program.
struct KeyFiles {
    std::string folder;
    String key, pub;
    KeyFiles() {
        char pattern[] = "/tmp/orvanto-bench-XXXXXX";
        folder = mkdtemp(pattern);
        key = String((folder + "/site.key").c_str());
        pub = String((folder + "/site.pub").c_str());
        if (EnsureSigningKey(key.View(), pub.View()) == SigningKeyState::Failed) std::abort();
    }
    ~KeyFiles() {
        // Both files go first, since rmdir removes only an empty folder.
        unlink(key.CStr());
        unlink(pub.CStr());
        rmdir(folder.c_str());
    }
};

KeyFiles& Keys() {
    // Built at the first call and shared by the signing and verifying benchmarks, then destroyed
    // at normal program exit, which removes the files.
    static KeyFiles keys;
    return keys;
}

// Reads the key file, signs, wipes: what registering one document costs.
void SignDocument(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(SignDocumentText("FT A/1;2026-01-01;10.00;previous", Keys().key.View()));
}
BENCHMARK(SignDocument);

void VerifyDocument(benchmark::State& state) {
    // Signed once ahead of the loop, so that only verification is timed.
    String signature = *SignDocumentText("text", Keys().key.View());
    for (auto _ : state)
        benchmark::DoNotOptimize(VerifyDocumentSignature("text", signature.View(), Keys().pub.View()));
}
BENCHMARK(VerifyDocument);

void SharedPoint(benchmark::State& state) {
    EcWords scalar = EcGenerateScalar();
    // The peer's point comes from a second scalar, as in an exchange between two parties.
    EcPoint peer = *EcPublicKey(EcGenerateScalar());
    for (auto _ : state) benchmark::DoNotOptimize(EcSharedPoint(peer, scalar));
}
BENCHMARK(SharedPoint);

void Random(benchmark::State& state) {
    std::string buffer(state.range(0), '\0');
    for (auto _ : state) RandomBytes(buffer.data(), buffer.size());
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
// The argument is the buffer size in bytes, filled anew on each pass.
BENCHMARK(Random)->Arg(16)->Arg(4096);

// One entry of 1 MiB of half random, half repeated bytes, plain or encrypted.
void ZipEntry(benchmark::State& state) {
    String data;
    data.Resize(1 << 20);
    RandomBytes(data.Buffer(), data.Length() / 2);
    std::memset(data.Buffer() + data.Length() / 2, 'a', data.Length() / 2);
    std::optional<std::string_view> password;
    // Argument 0 leaves the optional unset for a plain entry; 1 sets it for an encrypted one.
    if (state.range(0)) password = "password";
    for (auto _ : state) {
        // A new sink and writer for each pass keep the output from piling up across iterations.
        StringTextSink sink;
        ZipWriter zip(&sink);
        bool written = zip.AddEntry("data", password) && zip.Write(data.View()) && zip.Finish();
        benchmark::DoNotOptimize(written);
    }
    // Throughput counts the 1,048,576 input bytes per pass, not the size of the archive.
    state.SetBytesProcessed(state.iterations() * data.Length());
}
BENCHMARK(ZipEntry)->Arg(0)->Arg(1);

}  // namespace
