// MD5 digests and Base64 coding beside OpenSSL's MD5 and EVP_EncodeBlock /
// EVP_DecodeBlock, in one run. Both sides do the same work: the string
// forms allocate and zero-fill their result on either side; the buffer form
// (the embedded files' decoding) writes into a buffer that is not
// zero-filled on either side.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <memory>
#include <string>

#include "bench/peer_ratio.h"
#include "foundation/vx_base64.h"
#include "foundation/vx_md5.h"

namespace {

std::string sample_bytes(size_t size) {
  std::string s(size, '\0');
  uint32_t x = 1;
  for (auto& c : s) {
    x = x * 1664525u + 1013904223u;
    c = static_cast<char>(x >> 24);
  }
  return s;
}

void BM_MD5_Ours(benchmark::State& state) {
  std::string data = sample_bytes(static_cast<size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(TvxMD5::GetMD5(data.data(), static_cast<int32_t>(data.size())));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data.size()));
}

void BM_MD5_OpenSSL(benchmark::State& state) {
  std::string data = sample_bytes(static_cast<size_t>(state.range(0)));
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  const EVP_MD* md5 = EVP_md5();
  for (auto _ : state) {
    EVP_Digest(data.data(), data.size(), digest, &size, md5, nullptr);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data.size()));
}

void BM_Base64Encode_Ours(benchmark::State& state) {
  std::string data = sample_bytes(static_cast<size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(TvxBase64::StrToBase64(data, false));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data.size()));
}

void BM_Base64EncodeLines_Ours(benchmark::State& state) {
  std::string data = sample_bytes(static_cast<size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(TvxBase64::StrToBase64(data, true));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data.size()));
}

void BM_Base64Encode_OpenSSL(benchmark::State& state) {
  std::string data = sample_bytes(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    // Allocated per call, as our encoder returns a new string.
    std::string out(4 * ((data.size() + 2) / 3) + 1, '\0');
    EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                    reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data.size()));
}

void BM_Base64Decode_Ours(benchmark::State& state) {
  std::string text = TvxBase64::StrToBase64(sample_bytes(static_cast<size_t>(state.range(0))), false);
  for (auto _ : state) benchmark::DoNotOptimize(TvxBase64::Base64ToStr(text));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void BM_Base64Decode_OpenSSL(benchmark::State& state) {
  std::string text = TvxBase64::StrToBase64(sample_bytes(static_cast<size_t>(state.range(0))), false);
  for (auto _ : state) {
    std::string out(text.size() / 4 * 3, '\0');
    EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                    reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void BM_Base64DecodeBuffer_Ours(benchmark::State& state) {
  std::string text = TvxBase64::StrToBase64(sample_bytes(static_cast<size_t>(state.range(0))), false);
  for (auto _ : state) {
    auto out = std::make_unique_for_overwrite<char[]>(TvxBase64::Base64DecodedMax(text.size()));
    benchmark::DoNotOptimize(TvxBase64::Base64Decode(text, out.get()));
    benchmark::DoNotOptimize(out.get());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void BM_Base64DecodeBuffer_OpenSSL(benchmark::State& state) {
  std::string text = TvxBase64::StrToBase64(sample_bytes(static_cast<size_t>(state.range(0))), false);
  for (auto _ : state) {
    auto out = std::make_unique_for_overwrite<unsigned char[]>(text.size() / 4 * 3);
    benchmark::DoNotOptimize(EVP_DecodeBlock(out.get(), reinterpret_cast<const unsigned char*>(text.data()),
                                             static_cast<int>(text.size())));
    benchmark::DoNotOptimize(out.get());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

}  // namespace

BENCHMARK(BM_MD5_Ours)->Arg(64)->Arg(64 * 1024)->Arg(1 << 20);
BENCHMARK(BM_MD5_OpenSSL)->Arg(64)->Arg(64 * 1024)->Arg(1 << 20);
BENCHMARK(BM_Base64Encode_Ours)->Arg(64 * 1024)->Arg(1 << 20);
BENCHMARK(BM_Base64EncodeLines_Ours)->Arg(64 * 1024)->Arg(1 << 20);
BENCHMARK(BM_Base64Encode_OpenSSL)->Arg(64 * 1024)->Arg(1 << 20);
BENCHMARK(BM_Base64Decode_Ours)->Arg(64 * 1024)->Arg(1 << 20);
BENCHMARK(BM_Base64Decode_OpenSSL)->Arg(64 * 1024)->Arg(1 << 20);
BENCHMARK(BM_Base64DecodeBuffer_Ours)->Arg(64 * 1024)->Arg(1 << 20);
BENCHMARK(BM_Base64DecodeBuffer_OpenSSL)->Arg(64 * 1024)->Arg(1 << 20);

VX_BENCH_PEER(BM_MD5_Ours, BM_MD5_OpenSSL);
VX_BENCH_PEER(BM_Base64Encode_Ours, BM_Base64Encode_OpenSSL);
VX_BENCH_PEER(BM_Base64EncodeLines_Ours, BM_Base64Encode_OpenSSL);
VX_BENCH_PEER(BM_Base64Decode_Ours, BM_Base64Decode_OpenSSL);
VX_BENCH_PEER(BM_Base64DecodeBuffer_Ours, BM_Base64DecodeBuffer_OpenSSL);
VX_BENCH_MAIN_WITH_RATIOS()
