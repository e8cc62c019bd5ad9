// Stand-in for text preparation: the handled extensions keep their text
// unchanged (the queue's tests check which documents give text, not the text).
#include "TextPreparation.h"

bool PrepareText(platform::WStringView extension, char *)
{
    return extension == u"TXT" || extension == u"HTM" || extension == u"HTML";
}
