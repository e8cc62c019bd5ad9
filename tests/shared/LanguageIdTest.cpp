// Language identification: the five languages told apart on short real-world
// paragraphs, what counts as unknown, the paragraphs of a mixed text, and the
// accuracy on the installed reference paragraphs the benchmark measures.
#include "LanguageId.h"
#include "ReferenceParagraphs.h"
#include "Skip.h"

#include <QString>
#include <gtest/gtest.h>

#include <array>

#include <map>
#include <optional>
#include <string>

namespace {

const char kGerman[] = "Sehr geehrte Frau Müller, vielen Dank für Ihren Brief vom letzten Montag. Wir haben die "
                       "Unterlagen geprüft und werden Ihnen die bestellten Bücher noch in dieser Woche zuschicken.";
const char kEnglish[] = "Thank you for your letter of last Monday. We have checked the papers and will send you the "
                        "books you ordered before the end of this week, together with the invoice.";
const char kFrench[]
    = "Nous vous remercions de votre lettre de lundi dernier. Nous avons vérifié les documents et nous "
      "vous enverrons les livres commandés avant la fin de cette semaine.";
const char kSpanish[] = "Le agradecemos su carta del lunes pasado. Hemos revisado los documentos y le enviaremos los "
                        "libros que ha pedido antes del final de esta semana, junto con la factura.";
const char kItalian[] = "La ringraziamo per la sua lettera di lunedì scorso. Abbiamo controllato i documenti e le "
                        "spediremo i libri che ha ordinato entro la fine di questa settimana, con la fattura.";

TEST(LanguageId, TellsTheFiveLanguagesApart)
{
    ASSERT_TRUE(langid::FingerprintsAvailable());
    const struct
    {
        const char *text;
        uint32_t language;
    } cases[] = {
        { kGerman, langid::kGerman },
        { kEnglish, langid::kEnglish },
        { kFrench, langid::kFrench },
        { kSpanish, langid::kSpanish },
        { kItalian, langid::kItalian },
        // Capitals throughout, as in a licence's disclaimer.
        { "THE PROGRAM IS PROVIDED AS IS WITHOUT WARRANTY OF ANY KIND, EITHER EXPRESSED OR IMPLIED, INCLUDING, BUT NOT "
          "LIMITED TO, THE IMPLIED WARRANTIES OF MERCHANTABILITY AND FITNESS FOR A PARTICULAR PURPOSE.",
            langid::kEnglish },
        // Paths and commands in between do not pull a text towards English.
        { "Die Datei /etc/apt/sources.list.d/debian.sources wird mit sudo nano geöffnet; danach lädt der Befehl "
          "apt-get update die neuen Paketlisten, und apt-get install installiert die gewünschten Pakete.",
            langid::kGerman },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(langid::IdentifyLanguageUtf8(c.text), std::optional<uint32_t>(c.language)) << c.text;
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(langid::IdentifyLanguage(text.toStdU16String()), std::optional<uint32_t>(c.language));
        EXPECT_EQ(langid::IdentifyLanguage(text.toStdWString()), std::optional<uint32_t>(c.language));
    }
}

TEST(LanguageId, UnknownWithoutEnoughLettersOrAClearWinner)
{
    std::string binary;
    for (int i = 0; i < 4096; ++i)
        binary.push_back(static_cast<char>((i * 7919 + 13) % 256));
    const std::string cases[] = {
        "",
        "Guten Tag, wie geht es Ihnen heute?", // German, but under 100 letters
        binary, // binary data, invalid UTF-8 included
        std::string(3000, 'x'),
        "3.14159 2.71828 1.41421 1.73205 0.57721 4.66920 2.50290 1.61803 1.30357 0.91596 1.20205 2.68545 0.26149",
        "Привет, как дела? Это текст на русском языке, который не относится ни к одному из пяти языков этой "
        "программы и поэтому остаётся неизвестным.",
        // Half German, half English: no clear winner.
        "Wir haben die Unterlagen geprüft und werden Ihnen die Bücher schicken. We have checked the papers and will "
        "send you the books.",
    };
    for (const std::string &text : cases)
        EXPECT_EQ(langid::IdentifyLanguageUtf8(text), std::nullopt) << text.substr(0, 60);
}

TEST(LanguageId, ParagraphsOfAMixedLetterKeepTheirOrderAndLanguages)
{
    const QString letter = QString::fromUtf8("Betreff: Ihre Anfrage\n\n") + QString::fromUtf8(kGerman)
        + QString::fromUtf8("\n  \n\n") + QString::fromUtf8(kEnglish) + QString::fromUtf8("\fSeite 2\n")
        + QString::fromUtf8(kGerman);
    const std::u16string text = letter.toStdU16String();
    const auto paragraphs = langid::IdentifyParagraphs(std::u16string_view(text));
    ASSERT_EQ(paragraphs.size(), 4u);
    size_t next = 0;
    for (const auto &p : paragraphs) {
        EXPECT_EQ(p.begin, next);
        next = p.begin + p.length;
    }
    EXPECT_EQ(next, text.size());
    EXPECT_EQ(paragraphs[0].language, std::nullopt); // the subject line is too short to tell
    EXPECT_EQ(paragraphs[1].language, langid::kGerman);
    EXPECT_EQ(paragraphs[2].language, langid::kEnglish);
    EXPECT_EQ(paragraphs[3].language, langid::kGerman);
    EXPECT_EQ(text.substr(paragraphs[2].begin, 9), u"Thank you");

    // Knowing the document is German changes nothing for the English paragraph.
    const auto hinted = langid::IdentifyParagraphs(std::u16string_view(text), langid::kGerman);
    ASSERT_EQ(hinted.size(), paragraphs.size());
    for (size_t i = 0; i < hinted.size(); ++i) {
        EXPECT_EQ(hinted[i].begin, paragraphs[i].begin);
        EXPECT_EQ(hinted[i].language, paragraphs[i].language) << i;
    }

    // The wide form counts characters, also past a character outside the basic plane.
    const std::wstring wide = (QString::fromUtf8("\U0001F600 ") + letter).toStdWString();
    const auto widePieces = langid::IdentifyParagraphs(std::wstring_view(wide));
    ASSERT_EQ(widePieces.size(), 4u);
    EXPECT_EQ(wide.substr(widePieces[2].begin, 9), L"Thank you");
    EXPECT_EQ(widePieces.back().begin + widePieces.back().length, wide.size());
}

TEST(LanguageId, LanguageCodes)
{
    EXPECT_EQ(langid::LanguageCode(langid::kGerman), "de");
    EXPECT_EQ(langid::LanguageCode(langid::kItalian), "it");
    EXPECT_EQ(langid::LanguageCode(2), "");
}

// The goal on real text no one here wrote: per language at least 97 % right and
// at most 0.5 % read in a wrong language, on the measured share.
TEST(LanguageId, AccuracyOnTheReferenceParagraphs)
{
    const refcorpus::Corpus corpus = refcorpus::LoadReferenceParagraphs();
    if (!corpus.missing.empty())
        NARREL_SKIP() << "reference texts missing: " << corpus.missing;
    std::map<uint32_t, std::array<size_t, 3>> counts; // right, wrong, unclear
    for (const refcorpus::Paragraph &p : corpus.paragraphs) {
        if (p.tuning)
            continue;
        const std::optional<uint32_t> found = langid::IdentifyLanguageUtf8(p.text);
        ++counts[p.language][!found ? 2 : *found == p.language ? 0 : 1];
    }
    ASSERT_EQ(counts.size(), langid::kLanguageCount);
    for (const auto &[language, c] : counts) {
        const double total = static_cast<double>(c[0] + c[1] + c[2]);
        ASSERT_GT(total, 40) << langid::LanguageCode(language);
        EXPECT_GE(c[0] / total, 0.97) << langid::LanguageCode(language);
        EXPECT_LE(c[1] / total, 0.005) << langid::LanguageCode(language);
    }
}

} // namespace
