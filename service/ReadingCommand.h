// The commands that steer a reading aloud, by number (the control broadcast's
// wParam) and by name (the narrel-control command's argument). Header only:
// the command-line tool shares it without the service's code.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

enum class ReadingCommand : uint32_t {
    Previous = 1,
    Next,
    PreviousParagraph,
    NextParagraph,
    Pause,
    Resume,
    Toggle,
    Faster,
    Slower,
    Restart,
    Where,
    KeepSpeed
};

inline constexpr std::array<std::pair<ReadingCommand, const char *>, 12> ReadingCommandNameTable { {
    { ReadingCommand::Previous, "previous" },
    { ReadingCommand::Next, "next" },
    { ReadingCommand::PreviousParagraph, "previous-paragraph" },
    { ReadingCommand::NextParagraph, "next-paragraph" },
    { ReadingCommand::Pause, "pause" },
    { ReadingCommand::Resume, "resume" },
    { ReadingCommand::Toggle, "toggle" },
    { ReadingCommand::Faster, "faster" },
    { ReadingCommand::Slower, "slower" },
    { ReadingCommand::Restart, "restart" },
    { ReadingCommand::Where, "where" },
    { ReadingCommand::KeepSpeed, "keep-speed" },
} };

inline std::optional<ReadingCommand> ParseReadingCommand(std::string_view name)
{
    for (const auto &[command, text] : ReadingCommandNameTable)
        if (name == text)
            return command;
    return std::nullopt;
}

// A number from the control broadcast; nothing when it names no command.
inline std::optional<ReadingCommand> ReadingCommandFromNumber(uint64_t number)
{
    if (number < static_cast<uint32_t>(ReadingCommand::Previous)
        || number > static_cast<uint32_t>(ReadingCommand::KeepSpeed))
        return std::nullopt;
    return static_cast<ReadingCommand>(number);
}

inline const char *ReadingCommandName(ReadingCommand command)
{
    for (const auto &[c, text] : ReadingCommandNameTable)
        if (c == command)
            return text;
    return "";
}

// Every command's name, "previous|next|...", for help texts.
inline std::string ReadingCommandNames()
{
    std::string names;
    for (const auto &entry : ReadingCommandNameTable) {
        if (!names.empty())
            names += '|';
        names += entry.second;
    }
    return names;
}
