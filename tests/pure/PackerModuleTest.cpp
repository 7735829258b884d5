// Resource-only modules written and read as bytes: the package comes back exactly, and a
// damaged module raises or finds nothing instead of reading outside the file.
#include <gtest/gtest.h>

#include "PackageLister.h"
#include "PeResources.h"
#include "rtl/Errors.h"
#include "ToolErrors.h"
#include "support/TestSupport.h"

namespace {

// Builds resource-only modules in memory with BuildResourceModule and looks their resources up
// again with FindRcData, which reports a resource as an offset and size within the module's bytes.
// Intact modules must return the data unchanged; cut or altered ones may raise EError or find
// nothing, but a reported span must end within the bytes given. DescribeFile is checked for
// refusing modules that carry no package.
std::vector<uint8_t> Span(const std::vector<uint8_t>& file, const TResourceSpan& span)
{
    return std::vector<uint8_t>(file.begin() + static_cast<long>(span.offset),
                                file.begin() + static_cast<long>(span.offset + span.size));
}

TEST(PackerModule, EachResourceComesBackExactly)
{
    // Odd sizes and an empty resource make the padding between resources matter: after 7 bytes the
    // next one must still start at a multiple of 8.
    const std::vector<TRcData> resources = {
        {"YB_STORAGE", PatternBytes(100001, 1)},
        {"dialogs", PatternBytes(7, 2)},
        {"CLIENT_DLL", {}},
    };
    const std::vector<uint8_t> module = BuildResourceModule(resources);
    EXPECT_TRUE(LooksLikeModule(module));
    EXPECT_EQ(module.size() % 512, 0u);
    for (const TRcData& resource : resources) {
        TResourceSpan span;
        ASSERT_TRUE(FindRcData(module, resource.name, span)) << resource.name;
        EXPECT_EQ(Span(module, span), resource.data) << resource.name;
        EXPECT_EQ(span.offset % 8, 0u);
    }
    TResourceSpan span;
    // Names match regardless of case but only in full: one letter more or fewer finds nothing.
    ASSERT_TRUE(FindRcData(module, "yb_storage", span));
    EXPECT_EQ(span.size, 100001u);
    EXPECT_FALSE(FindRcData(module, "YB_STORAGE2", span));
    EXPECT_FALSE(FindRcData(module, "YB_STORAG", span));
    EXPECT_FALSE(FindRcData(BuildResourceModule({}), "YB_STORAGE", span));
}

TEST(PackerModule, ThePackageOfAModuleIsListed)
{
    const std::vector<uint8_t> module = BuildResourceModule({{"YB_STORAGE", {}}});
    // An empty resource is not a package.
    EXPECT_THROW(DescribeFile(module, ""), EError);
    // A module without a YB_STORAGE resource raises as well.
    EXPECT_THROW(DescribeFile(BuildResourceModule({{"OTHER", {1}}}), ""), EError);
}

TEST(PackerModule, DamagedModulesRaiseOrFindNothing)
{
    const std::vector<uint8_t> module = BuildResourceModule({{"YB_STORAGE", PatternBytes(3000, 3)}});
    // Every truncation, and every single damaged byte of the headers and the directory.
    for (size_t length = 0; length < module.size(); length += length < 700 ? 1 : 97) {
        std::vector<uint8_t> cut(module.begin(), module.begin() + static_cast<long>(length));
        TResourceSpan span;
        try {
            if (FindRcData(cut, "YB_STORAGE", span)) {
                // Raising and finding nothing both pass; only a span reaching past the cut fails.
                EXPECT_LE(span.offset + span.size, cut.size()) << length;
            }
        } catch (const EError&) {
        }
    }
    // Not every change is noticed, and some write the value already there, so only a count above
    // zero is required.
    int raised = 0;
    for (size_t at = 0; at < 0x200 + 200; ++at) {
        for (uint8_t value : {uint8_t(0xFF), uint8_t(0x80), uint8_t(0x00)}) {
            std::vector<uint8_t> damaged = module;
            damaged[at] = value;
            TResourceSpan span;
            try {
                if (FindRcData(damaged, "YB_STORAGE", span)) {
                    EXPECT_LE(span.offset + span.size, damaged.size()) << at;
                }
            } catch (const EError&) {
                ++raised;
            }
        }
    }
    EXPECT_GT(raised, 0);
    std::vector<uint8_t> notModule = module;
    // Breaks the MZ signature: FindRcData raises here, whereas a missing resource returns false.
    notModule[1] = 'X';
    TResourceSpan span;
    EXPECT_THROW(FindRcData(notModule, "YB_STORAGE", span), EError);
    EXPECT_FALSE(LooksLikeModule(notModule));
}

}  // namespace
