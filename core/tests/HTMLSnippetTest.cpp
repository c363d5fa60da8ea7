// SPDX-License-Identifier: MIT
#include "model/HTMLSnippet.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>

namespace {

// Builds one output under a fixed folder that appears in none of the expected strings, which shows
// that the markup carries the bare file name. The name is read as UTF-8 for the "é" case, and
// fromLocalFile takes it as a plain path, so "%", "#" and "?" belong to the name instead of
// starting an escape, fragment or query.
SnippetOutput out(const char* name, OutputFormat format, OutputScale scale = OutputScale::full(),
                  std::optional<qint64> width = std::nullopt, std::optional<qint64> height = std::nullopt)
{
    return {QUrl::fromLocalFile(QString("/home/ann/pics/") + QString::fromUtf8(name)), format, scale, width, height};
}

TEST(HTMLSnippet, Markup)
{
    const auto half = OutputScale::factor(0.5);
    // Densities are relative to the smallest scale in a format, which becomes the 1x image and the
    // src. Full beside 0.5 gives 1 / 0.5 = 2x, beside 0.75 it gives 1.33333x, and 1.5 beside full
    // gives 1.5x. A base of zero or not-a-number allows no such division, so that file then stands
    // alone without a descriptor.
    const struct {
        const char* label;
        // The order here is the input order. The retina pair is listed both ways round to show
        // that it doesn't matter, while of two full-size files in one format only the later one is
        // expected.
        QList<SnippetOutput> outputs;
        // Plain text, not markup: make has to escape quotes, ampersands and angle brackets itself.
        const char* alt;
        // Compared as a whole string, so attribute order, indentation and line breaks are all part
        // of what is checked.
        const char* html;
    } cases[] = {
        {"one jpeg",
         {out("photo.jpg", OutputFormat::jpeg, OutputScale::full(), 800, 600)},
         "",
         R"(<img src="photo.jpg" width="800" height="600" alt="">)"},
        {"no pixel size", {out("photo.jpg", OutputFormat::jpeg)}, "", R"(<img src="photo.jpg" alt="">)"},
        {"retina pair",
         {out("p@2x.jpg", OutputFormat::jpeg, OutputScale::full(), 800, 600),
          out("p.jpg", OutputFormat::jpeg, half, 400, 300)},
         "",
         R"(<img src="p.jpg" srcset="p.jpg 1x, p@2x.jpg 2x" width="400" height="300" alt="">)"},
        {"retina pair, other order",
         {out("p.jpg", OutputFormat::jpeg, half, 400, 300),
          out("p@2x.jpg", OutputFormat::jpeg, OutputScale::full(), 800, 600)},
         "",
         R"(<img src="p.jpg" srcset="p.jpg 1x, p@2x.jpg 2x" width="400" height="300" alt="">)"},
        {"an earlier full-size file beside the current retina pair",
         {out("hero.webp", OutputFormat::webp), out("hero-2.webp", OutputFormat::webp, half),
          out("hero-@2x.webp", OutputFormat::webp)},
         "",
         R"(<img src="hero-2.webp" srcset="hero-2.webp 1x, hero-@2x.webp 2x" alt="">)"},
        {"three quarters",
         {out("a.png", OutputFormat::png, OutputScale::full()),
          out("b.png", OutputFormat::png, OutputScale::factor(0.75))},
         "",
         R"(<img src="b.png" srcset="b.png 1x, a.png 1.33333x" alt="">)"},
        {"one and a half",
         {out("a.png", OutputFormat::png, OutputScale::factor(1.5)),
          out("b.png", OutputFormat::png, OutputScale::full())},
         "",
         R"(<img src="b.png" srcset="b.png 1x, a.png 1.5x" alt="">)"},
        {"zero base",
         {out("a.png", OutputFormat::png, OutputScale::factor(0)), out("b.png", OutputFormat::png)},
         "",
         R"(<img src="a.png" srcset="a.png" alt="">)"},
        {"not a number",
         {out("a.png", OutputFormat::png), out("b.png", OutputFormat::png, OutputScale::factor(std::nan("")))},
         "",
         R"(<img src="b.png" srcset="b.png" alt="">)"},
        {"modern with fallback",
         {out("p.avif", OutputFormat::avif), out("p.webp", OutputFormat::webp),
          out("p.jpg", OutputFormat::jpeg, OutputScale::full(), 10, 20)},
         "",
         "<picture>\n"
         R"(  <source srcset="p.avif" type="image/avif">)"
         "\n"
         R"(  <source srcset="p.webp" type="image/webp">)"
         "\n"
         R"(  <img src="p.jpg" width="10" height="20" alt="">)"
         "\n"
         "</picture>"},
        {"avif and webp",
         {out("p.webp", OutputFormat::webp), out("p.avif", OutputFormat::avif)},
         "",
         "<picture>\n"
         R"(  <source srcset="p.avif" type="image/avif">)"
         "\n"
         R"(  <img src="p.webp" alt="">)"
         "\n"
         "</picture>"},
        {"heic and png",
         {out("p.heic", OutputFormat::heic), out("p.png", OutputFormat::png)},
         "",
         "<picture>\n"
         R"(  <source srcset="p.heic" type="image/heic">)"
         "\n"
         R"(  <img src="p.png" alt="">)"
         "\n"
         "</picture>"},
        {"retina sources",
         {out("p@2x.webp", OutputFormat::webp), out("p.webp", OutputFormat::webp, half),
          out("p.gif", OutputFormat::gif)},
         "",
         "<picture>\n"
         R"(  <source srcset="p.webp 1x, p@2x.webp 2x" type="image/webp">)"
         "\n"
         R"(  <img src="p.gif" alt="">)"
         "\n"
         "</picture>"},
        {"escaping",
         {out("my photo & 'co' <1>.jpg", OutputFormat::jpeg)},
         "say \"hi\" & <go>",
         R"(<img src="my%20photo%20&amp;%20&#39;co&#39;%20%3C1%3E.jpg" alt="say &quot;hi&quot; &amp; &lt;go&gt;">)"},
        {"percent and unicode",
         {out("100% é#?.jpg", OutputFormat::jpeg)},
         "",
         R"(<img src="100%25%20%C3%A9%23%3F.jpg" alt="">)"},
        {"kept path characters",
         {out("a!$()*+,;=:@~-_.jpg", OutputFormat::jpeg)},
         "",
         R"(<img src="a!$()*+,;=:@~-_.jpg" alt="">)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(HTMLSnippet::make(c.outputs, QString::fromUtf8(c.alt)), QString::fromUtf8(c.html));
    }
    // No outputs gives no snippet at all, which callers can tell apart from an empty string.
    EXPECT_EQ(HTMLSnippet::make({}, ""), std::nullopt);
}

TEST(HTMLSnippet, DescriptorsIgnoreTheCLocale)
{
    // The app runs with the user's locale; a decimal comma must not leak in.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    // The earlier name is held in a std::string because setlocale may reuse its buffer on a later
    // call. When this call fails the locale is unchanged, so the skip has nothing to restore.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        GTEST_SKIP() << "no German locale installed";
    const auto html = HTMLSnippet::srcset(
        {out("a.png", OutputFormat::png), out("b.png", OutputFormat::png, OutputScale::factor(0.75))});
    // The locale belongs to the whole process, so it is put back before the check, whatever that
    // check finds.
    std::setlocale(LC_NUMERIC, previous.c_str());
    // A comma as decimal sign would give "1,33333x", and commas separate srcset candidates.
    EXPECT_EQ(html, "b.png 1x, a.png 1.33333x");
}

TEST(HTMLSnippet, GroupByFormatKeepsInputOrder)
{
    const QList<SnippetOutput> list{out("1.webp", OutputFormat::webp), out("2.jpg", OutputFormat::jpeg),
                                    out("3.webp", OutputFormat::webp)};
    const auto groups = HTMLSnippet::groupByFormat(list);
    // Stops here on a wrong count, since the lookups below need both groups.
    ASSERT_EQ(groups.size(), 2u);
    // The JPEG sits between the two WebP files in the list, so this also shows that a group may
    // gather files that aren't neighbours.
    EXPECT_EQ(groups.at(OutputFormat::webp), (QList<SnippetOutput>{list[0], list[2]}));
    EXPECT_EQ(groups.at(OutputFormat::jpeg), (QList<SnippetOutput>{list[1]}));
}

} // namespace
