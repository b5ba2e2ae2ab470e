/*
 * Gathers the type descriptors of the catalogue's records and variants into one constant table and
 * hands it out as a read-only span. The headers above declare the types, and rec::ops turns each
 * one listed into a pointer to its descriptor. Nothing is registered at run time, so there is no
 * start-up order to respect and no lock to take. A type reaches callers of the span only through
 * its own line in the table.
 */
#include "qm/core/catalog/catalog_types.hpp"

#include "qm/core/catalog/code_catalog.hpp"
#include "qm/core/catalog/compare_layouts.hpp"
#include "qm/core/catalog/design_nodes.hpp"
#include "qm/core/catalog/emoji.hpp"
#include "qm/core/catalog/gallery_styles.hpp"
#include "qm/core/catalog/icons.hpp"
#include "qm/core/catalog/lines.hpp"
#include "qm/core/catalog/pills.hpp"
#include "qm/core/catalog/preset_entry.hpp"
#include "qm/core/catalog/stickers.hpp"
#include "qm/core/catalog/template_fill_check.hpp"
#include "qm/core/catalog/template_records.hpp"
#include "qm/core/catalog/widget_nodes.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::catalog {

namespace {

namespace l = layouts;
namespace w = layouts::widget;
namespace p = presets;
namespace t = project_template;

// Being constexpr, the table needs every rec::ops call to be a constant expression, so a type for
// which that fails stops the build instead of leaving a gap at run time.
constexpr const rec::TypeOps* all_types[] = {
    rec::ops<CodePreset>(),
    rec::ops<l::TwinLayer>(),
    rec::ops<l::TwinBoard>(),
    rec::ops<l::Shape>(),
    rec::ops<l::Layout>(),
    rec::ops<l::Radius>(),
    rec::ops<l::Flex>(),
    rec::ops<l::SceneNode>(),
    rec::ops<l::Design>(),
    rec::ops<Emoji>(),
    rec::ops<EmojiCatalogText>(),
    rec::ops<l::WallLayer>(),
    rec::ops<l::WallStack>(),
    rec::ops<l::WallBoard>(),
    rec::ops<l::WallStyle>(),
    rec::ops<Icon>(),
    rec::ops<IconSet>(),
    rec::ops<Line>(),
    rec::ops<Lines>(),
    rec::ops<Look>(),
    rec::ops<PillStyles>(),
    rec::ops<p::PresetHow>(),
    rec::ops<p::PresetValue>(),
    rec::ops<p::PresetSound>(),
    rec::ops<p::PresetEntry>(),
    rec::ops<Sticker>(),
    rec::ops<Stickers>(),
    rec::ops<t::FillIssue>(),
    rec::ops<t::TemplateStatus>(),
    rec::ops<t::TemplateSource>(),
    rec::ops<t::SlotKind>(),
    rec::ops<t::TemplateSlot>(),
    rec::ops<t::TemplateShot>(),
    rec::ops<t::TemplateOverlay>(),
    rec::ops<t::TemplateScene>(),
    rec::ops<t::TemplatePace>(),
    rec::ops<t::TemplateCaptions>(),
    rec::ops<t::TemplateMusic>(),
    rec::ops<t::ProjectTemplate>(),
    rec::ops<t::TemplateFill>(),
    rec::ops<w::Text>(),
    rec::ops<w::Ic>(),
    rec::ops<w::Bars>(),
    rec::ops<w::Placed>(),
    rec::ops<w::Layered>(),
    rec::ops<w::Avatar>(),
    rec::ops<w::Art>(),
    rec::ops<w::Box>(),
    rec::ops<l::WidgetNode>(),
    rec::ops<l::Root>(),
    rec::ops<l::WallItem>(),
    rec::ops<l::WidgetStyle>(),
    rec::ops<l::Shapes>(),
};

}  // namespace

// The span takes its length from the array, so a new line in the table needs no count changed
// elsewhere. The array has static storage, which keeps the span valid for the whole run.
std::span<const rec::TypeOps* const> catalog_types() { return all_types; }

}  // namespace qm_core::catalog
