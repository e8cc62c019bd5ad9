// The phrase store and its file; see PhraseStore.h.
#include "PhraseStore.h"

#include "CodePage.h"
#include "Files.h"
#include "Log.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cctype>

Q_LOGGING_CATEGORY(lcPhraseStore, "narrel.phrases.store", QtInfoMsg)

namespace {

constexpr std::string_view kHeader = "Narrel phrases 1";

struct StarterCategory
{
    const char *name;
    std::vector<const char *> phrases;
};

const std::vector<StarterCategory> kGerman = {
    { "Notfall",
        { "Hilfe! Bitte helfen Sie mir!", "Rufen Sie bitte einen Arzt.", "Rufen Sie bitte den Notruf 112.",
            "Ich habe Schmerzen.", "Ich bekomme schlecht Luft.", "Bitte rufen Sie meine Angehörigen an." } },
    { "Begrüßung",
        { "Hallo!", "Guten Morgen!", "Guten Tag!", "Guten Abend!", "Wie geht es dir?", "Schön, dich zu sehen.",
            "Tschüss, bis bald!" } },
    { "Bedürfnisse",
        { "Ich habe Durst.", "Ich habe Hunger.", "Ich muss zur Toilette.", "Mir ist kalt.", "Mir ist warm.",
            "Ich möchte mich hinlegen.", "Bitte warten Sie einen Moment, ich schreibe noch." } },
    { "Gefühle",
        { "Mir geht es gut.", "Mir geht es nicht gut.", "Ich bin müde.", "Ich freue mich.", "Ich bin traurig.",
            "Das ärgert mich." } },
    { "Antworten",
        { "Ja.", "Nein.", "Vielleicht.", "Ich weiß es nicht.", "Danke!", "Bitte.", "Bitte wiederholen Sie das." } },
};

const std::vector<StarterCategory> kEnglish = {
    { "Emergency",
        { "Help! Please help me!", "Please call a doctor.", "Please call an ambulance.", "I am in pain.",
            "I cannot breathe well.", "Please call my family." } },
    { "Greetings",
        { "Hello!", "Good morning!", "Good afternoon!", "Good evening!", "How are you?", "Nice to see you.",
            "Goodbye, see you soon!" } },
    { "Needs",
        { "I am thirsty.", "I am hungry.", "I need the toilet.", "I am cold.", "I am hot.", "I would like to lie down.",
            "Please wait a moment, I am still typing." } },
    { "Feelings",
        { "I am fine.", "I do not feel well.", "I am tired.", "I am happy.", "I am sad.", "That annoys me." } },
    { "Answers",
        { "Yes.", "No.", "Maybe.", "I do not know.", "Thank you!", "You are welcome.", "Please say that again." } },
};

const std::vector<Abbreviation> kGermanAbbreviations = {
    { "dk", "Danke!" },
    { "gm", "Guten Morgen!" },
    { "iht", "Ich habe Durst." },
    { "wgs", "Wie geht es dir?" },
};

const std::vector<Abbreviation> kEnglishAbbreviations = {
    { "gm", "Good morning!" },
    { "hru", "How are you?" },
    { "ty", "Thank you!" },
};

std::string Trimmed(std::string text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.back()))
        text.pop_back();
    size_t start = 0;
    while (start < text.size() && blank(text[start]))
        ++start;
    return text.substr(start);
}

char Lower(char c)
{
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

std::string Escape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::optional<std::string> Unescape(std::string_view field)
{
    std::string out;
    out.reserve(field.size());
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '\\') {
            out += field[i];
            continue;
        }
        if (++i == field.size())
            return std::nullopt;
        switch (field[i]) {
        case '\\':
            out += '\\';
            break;
        case 't':
            out += '\t';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        default:
            return std::nullopt;
        }
    }
    return out;
}

std::vector<std::string_view> Fields(std::string_view line)
{
    std::vector<std::string_view> fields;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos)
            return fields;
        start = tab + 1;
    }
}

template <class T> bool Move(std::vector<T> &items, size_t from, size_t to)
{
    if (from >= items.size() || to >= items.size())
        return false;
    T item = std::move(items[from]);
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(from));
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(to), std::move(item));
    return true;
}

template <class T> void InsertAt(std::vector<T> &items, T item, size_t at)
{
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(std::min(at, items.size())), std::move(item));
}

QString Q(platform::WStringView text)
{
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

CPhraseStore CPhraseStore::Starter(uint32_t dialogLanguage)
{
    CPhraseStore store;
    for (const StarterCategory &category : dialogLanguage == 0 ? kGerman : kEnglish) {
        PhraseCategory c { category.name, {} };
        for (const char *phrase : category.phrases)
            c.phrases.emplace_back(phrase);
        store.categories.push_back(std::move(c));
    }
    store.abbreviations = dialogLanguage == 0 ? kGermanAbbreviations : kEnglishAbbreviations;
    return store;
}

bool CPhraseStore::IsShortForm(std::string_view text)
{
    return !text.empty() && text.size() <= ShortFormLimit
        && std::all_of(text.begin(), text.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

std::optional<CPhraseStore> CPhraseStore::Parse(std::string_view bytes, std::string *why)
{
    auto fail = [why](size_t line, const std::string &reason) -> std::optional<CPhraseStore> {
        if (why)
            *why = "line " + std::to_string(line) + ": " + reason;
        return std::nullopt;
    };
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        bytes.remove_prefix(3);
    if (!platform::IsValidUtf8(bytes))
        return fail(0, "not UTF-8 text");
    if (bytes.find('\0') != std::string_view::npos)
        return fail(0, "a zero byte");

    CPhraseStore store;
    size_t number = 0;
    size_t start = 0;
    bool headerSeen = false;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos)
            end = bytes.size();
        std::string_view line = bytes.substr(start, end - start);
        start = end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!headerSeen) {
            if (line != kHeader)
                return fail(number, "not a phrase file (the first line is not \"" + std::string(kHeader) + "\")");
            headerSeen = true;
            continue;
        }
        if (line.empty() || line.front() == '#')
            continue;
        const std::vector<std::string_view> fields = Fields(line);
        std::vector<std::string> values;
        for (size_t i = 1; i < fields.size(); ++i) {
            std::optional<std::string> value = Unescape(fields[i]);
            if (!value)
                return fail(number, "a backslash that starts no known escape");
            if (Trimmed(*value).empty())
                return fail(number, "an empty field");
            values.push_back(std::move(*value));
        }
        const std::string_view kind = fields.front();
        if (kind == "C" && values.size() == 1) {
            store.categories.push_back(PhraseCategory { values[0], {} });
        } else if (kind == "P" && values.size() == 1) {
            if (store.categories.empty())
                return fail(number, "a phrase before any category");
            store.categories.back().phrases.push_back(values[0]);
        } else if (kind == "A" && values.size() == 2) {
            if (!IsShortForm(values[0]))
                return fail(number, "an abbreviation that is not 1 to 16 letters and digits");
            if (store.FindAbbreviation(values[0]))
                return fail(number, "an abbreviation given twice");
            store.abbreviations.push_back(Abbreviation { values[0], values[1] });
        } else if (kind == "H" && values.size() == 1) {
            if (store.history.size() < HistoryLimit)
                store.history.push_back(values[0]);
        } else {
            return fail(number, "an unknown record");
        }
    }
    if (!headerSeen)
        return fail(1, "empty");
    return store;
}

std::string CPhraseStore::Serialize() const
{
    std::string out(kHeader);
    out += '\n';
    for (const PhraseCategory &category : categories) {
        out += "C\t" + Escape(category.name) + '\n';
        for (const std::string &phrase : category.phrases)
            out += "P\t" + Escape(phrase) + '\n';
    }
    for (const Abbreviation &a : abbreviations)
        out += "A\t" + Escape(a.shortForm) + '\t' + Escape(a.text) + '\n';
    for (const std::string &sentence : history)
        out += "H\t" + Escape(sentence) + '\n';
    return out;
}

bool CPhraseStore::AddCategory(std::string name, size_t at)
{
    name = Trimmed(std::move(name));
    if (name.empty())
        return false;
    InsertAt(categories, PhraseCategory { std::move(name), {} }, at);
    return true;
}

bool CPhraseStore::RenameCategory(size_t category, std::string name)
{
    name = Trimmed(std::move(name));
    if (category >= categories.size() || name.empty())
        return false;
    categories[category].name = std::move(name);
    return true;
}

bool CPhraseStore::RemoveCategory(size_t category)
{
    if (category >= categories.size())
        return false;
    categories.erase(categories.begin() + static_cast<std::ptrdiff_t>(category));
    return true;
}

bool CPhraseStore::MoveCategory(size_t from, size_t to)
{
    return Move(categories, from, to);
}

bool CPhraseStore::AddPhrase(size_t category, std::string text, size_t at)
{
    text = Trimmed(std::move(text));
    if (category >= categories.size() || text.empty())
        return false;
    InsertAt(categories[category].phrases, std::move(text), at);
    return true;
}

bool CPhraseStore::ChangePhrase(size_t category, size_t phrase, std::string text)
{
    text = Trimmed(std::move(text));
    if (category >= categories.size() || phrase >= categories[category].phrases.size() || text.empty())
        return false;
    categories[category].phrases[phrase] = std::move(text);
    return true;
}

bool CPhraseStore::RemovePhrase(size_t category, size_t phrase)
{
    if (category >= categories.size() || phrase >= categories[category].phrases.size())
        return false;
    auto &phrases = categories[category].phrases;
    phrases.erase(phrases.begin() + static_cast<std::ptrdiff_t>(phrase));
    return true;
}

bool CPhraseStore::MovePhrase(size_t category, size_t from, size_t to)
{
    return category < categories.size() && Move(categories[category].phrases, from, to);
}

bool CPhraseStore::SetAbbreviation(std::string shortForm, std::string text)
{
    shortForm = Trimmed(std::move(shortForm));
    text = Trimmed(std::move(text));
    if (!IsShortForm(shortForm) || text.empty())
        return false;
    RemoveAbbreviation(shortForm);
    const auto at = std::find_if(abbreviations.begin(), abbreviations.end(), [&](const Abbreviation &a) {
        return std::lexicographical_compare(shortForm.begin(), shortForm.end(), a.shortForm.begin(), a.shortForm.end(),
            [](char x, char y) { return Lower(x) < Lower(y); });
    });
    abbreviations.insert(at, Abbreviation { std::move(shortForm), std::move(text) });
    return true;
}

bool CPhraseStore::RemoveAbbreviation(std::string_view shortForm)
{
    const auto it = std::find_if(abbreviations.begin(), abbreviations.end(),
        [&](const Abbreviation &a) { return EqualsNoCase(a.shortForm, shortForm); });
    if (it == abbreviations.end())
        return false;
    abbreviations.erase(it);
    return true;
}

bool CPhraseStore::RemoveHistory(size_t index)
{
    if (index >= history.size())
        return false;
    history.erase(history.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

bool CPhraseStore::AddToHistory(std::string sentence)
{
    sentence = Trimmed(std::move(sentence));
    if (sentence.empty())
        return false;
    history.erase(std::remove(history.begin(), history.end(), sentence), history.end());
    history.insert(history.begin(), std::move(sentence));
    if (history.size() > HistoryLimit)
        history.resize(HistoryLimit);
    return true;
}

const Abbreviation *CPhraseStore::FindAbbreviation(std::string_view shortForm) const
{
    for (const Abbreviation &a : abbreviations)
        if (EqualsNoCase(a.shortForm, shortForm))
            return &a;
    return nullptr;
}

PhraseLoad LoadPhraseStore(
    CPhraseStore &store, uint32_t dialogLanguage, platform::WStringView stamp, platform::WStringView path)
{
    PhraseLoad result;
    if (!platform::FileExists(path)) {
        store = CPhraseStore::Starter(dialogLanguage);
        result.status = PhraseLoad::Status::Fresh;
        return result;
    }
    std::string bytes;
    std::optional<CPhraseStore> parsed;
    if (platform::ReadWholeFile(path, bytes))
        parsed = CPhraseStore::Parse(bytes, &result.why);
    else
        result.why = "not a plain file that can be read";
    if (parsed) {
        store = std::move(*parsed);
        return result;
    }

    // Set aside beside it: "<name>.damaged-<stamp>.txt", numbered when taken.
    platform::WString base(path);
    if (base.size() >= 4 && platform::EqualsFolded(platform::WStringView(base).substr(base.size() - 4), u".txt"))
        base.resize(base.size() - 4);
    base += u".damaged-";
    base += stamp;
    for (int n = 1; n < 100 && result.setAside.empty(); ++n) {
        platform::WString candidate = base;
        if (n > 1)
            candidate += u"-" + platform::FromUtf8(std::to_string(n));
        candidate += u".txt";
        if (!platform::FileExists(candidate) && platform::MoveFile(path, candidate))
            result.setAside = candidate;
    }
    result.status = PhraseLoad::Status::Damaged;
    store = CPhraseStore::Starter(dialogLanguage);
    result.saved = !result.setAside.empty() && SavePhraseStore(store, path);
    const std::string name = platform::EscapeForLog(platform::ToUtf8(path));
    if (!result.setAside.empty()) {
        platform::LogEvent(name + ": damaged (" + result.why + "); kept as "
            + platform::EscapeForLog(platform::ToUtf8(result.setAside)) + ", a new phrase file is started"
            + (result.saved ? "" : ", but it cannot be written"));
    } else {
        platform::LogEvent(
            name + ": damaged (" + result.why + ") and cannot be set aside; the starter phrases are used");
    }
    qCInfo(lcPhraseStore) << "phrase file damaged:" << Q(path) << QString::fromStdString(result.why);
    return result;
}

bool SavePhraseStore(const CPhraseStore &store, platform::WStringView path, platform::Durability durability)
{
    // Its folders are made when missing (a device where the suite was never installed).
    for (size_t slash = path.find(u'\\', 1); slash != platform::WStringView::npos; slash = path.find(u'\\', slash + 1))
        platform::CreateDirectory(path.substr(0, slash));
    if (!platform::WriteWholeFile(path, store.Serialize(), durability)) {
        qCInfo(lcPhraseStore) << "the phrase file cannot be written:" << Q(path);
        return false;
    }
    return true;
}
