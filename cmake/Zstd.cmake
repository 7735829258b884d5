# zstd, built from its source folder (Debian's source package, which the scripts fetch into
# the build folder: scripts/common.sh, fetch_zstd_source): yb_zstd_decoder decodes only and is
# what the setup program links; yb_zstd adds the compressor for the packer and the tests.
set(YB_ZSTD_SOURCE_DIR "" CACHE PATH "zstd's source folder (the scripts fetch it into build/zstd)")
if(NOT EXISTS "${YB_ZSTD_SOURCE_DIR}/lib/zstd.h")
  message(FATAL_ERROR "YB_ZSTD_SOURCE_DIR (\"${YB_ZSTD_SOURCE_DIR}\") holds no zstd source: configure through "
                      "scripts/common.sh (configure_tree), which fetches it")
endif()
set(YB_ZSTD_LIB ${YB_ZSTD_SOURCE_DIR}/lib)

# One configuration in every build, the shipped one, so that the tests, the sanitizers and the
# fuzzers run the decoder the setup program carries: no legacy formats, no assembly (mingw
# cannot take the ELF one), no run-time choice of BMI2 code paths, no tracing hooks, and the
# smaller Huffman and sequence decoders.
set(YB_ZSTD_DEFINITIONS ZSTD_LEGACY_SUPPORT=0 ZSTD_DISABLE_ASM DYNAMIC_BMI2=0 ZSTD_TRACE=0
    HUF_FORCE_DECOMPRESS_X1 ZSTD_FORCE_DECOMPRESS_SEQUENCES_SHORT)

add_library(yb_zstd_decoder STATIC
  ${YB_ZSTD_LIB}/common/debug.c ${YB_ZSTD_LIB}/common/entropy_common.c ${YB_ZSTD_LIB}/common/error_private.c
  ${YB_ZSTD_LIB}/common/fse_decompress.c ${YB_ZSTD_LIB}/common/xxhash.c ${YB_ZSTD_LIB}/common/zstd_common.c
  ${YB_ZSTD_LIB}/decompress/huf_decompress.c ${YB_ZSTD_LIB}/decompress/zstd_ddict.c
  ${YB_ZSTD_LIB}/decompress/zstd_decompress.c ${YB_ZSTD_LIB}/decompress/zstd_decompress_block.c)
target_compile_definitions(yb_zstd_decoder PUBLIC ${YB_ZSTD_DEFINITIONS})
# The library's headers are not the project's: no warnings from them.
target_include_directories(yb_zstd_decoder SYSTEM PUBLIC ${YB_ZSTD_LIB})
target_compile_options(yb_zstd_decoder PRIVATE -w)

add_library(yb_zstd STATIC
  ${YB_ZSTD_LIB}/common/pool.c ${YB_ZSTD_LIB}/common/threading.c
  ${YB_ZSTD_LIB}/compress/fse_compress.c ${YB_ZSTD_LIB}/compress/hist.c ${YB_ZSTD_LIB}/compress/huf_compress.c
  ${YB_ZSTD_LIB}/compress/zstd_compress.c ${YB_ZSTD_LIB}/compress/zstd_compress_literals.c
  ${YB_ZSTD_LIB}/compress/zstd_compress_sequences.c ${YB_ZSTD_LIB}/compress/zstd_compress_superblock.c
  ${YB_ZSTD_LIB}/compress/zstd_double_fast.c ${YB_ZSTD_LIB}/compress/zstd_fast.c ${YB_ZSTD_LIB}/compress/zstd_lazy.c
  ${YB_ZSTD_LIB}/compress/zstd_ldm.c ${YB_ZSTD_LIB}/compress/zstd_opt.c ${YB_ZSTD_LIB}/compress/zstdmt_compress.c)
target_link_libraries(yb_zstd PUBLIC yb_zstd_decoder)
target_compile_options(yb_zstd PRIVATE -w)
if(YB_FUZZ)
  # The fuzz targets use the compressor only to make frames to check the decoder against:
  # neither coverage nor sanitizers in it (with them its match finders take minutes to build).
  target_compile_options(yb_zstd PRIVATE -fno-sanitize=all)
endif()
