// Purpose: Plays sounds from a resource module (sounds.mco) that the build places in the module's flash.
/*
 * A resource module holds sound and recognition data. The project lists it
 * under Resource Files; the build places its data in the flash from 0x30000
 * and gives every public name of it an address. A program reaches that data
 * through a far declaration of the public name and hands its address to the
 * library, here to _PlaySnd (index of the sound, table, volume scale).
 *
 * In Drovin each _PlaySnd shows as a trace line with the table's address in
 * the flash.
 */

extern far const char voice_table;
extern far const char tone_table;

#define VOICE_HELLO   0
#define VOICE_READY   1
#define VOICE_GOODBYE 2
#define TONE_BEEP     0
#define TONE_CHIME    1

/* Plays one sound and reports on the serial line when it fails. */
void Play(unsigned index, far const char *table, unsigned scale)
{
    if (_PlaySnd(index, table, scale) != 0) {
        _SendString232("cannot play sound ");
        _Send232D16(index);
        _Crlf232();
    }
}

int main(void)
{
    unsigned scale;

    Play(VOICE_HELLO, &voice_table, 0);
    Play(TONE_BEEP, &tone_table, 0);
    Play(VOICE_READY, &voice_table, 0);

    /* The same chime three times, louder each time. */
    for (scale = 1; scale <= 3; scale++)
        Play(TONE_CHIME, &tone_table, scale);

    Play(VOICE_GOODBYE, &voice_table, 0);
    _SendString232("done");
    _Crlf232();
    return 0;
}
