// Purpose: Uses the memory card: counts the program's starts in sector 0 and writes and checks a message in sector 1.
/*
 * The memory card is read and written in sectors of 512 bytes. Start with
 * _MmcInitialize (0 means the card is ready); _MmcRead and _MmcWrite move
 * whole sectors between the card and a buffer in data memory and return 0
 * when every sector was moved.
 *
 * In Drovin the card is the disk image file mmc_full.ima in the working
 * folder (or the file that the environment variable DROVIN_MMC_IMAGE names).
 * Without it the program says that no card is there. Make one of 64 KB with
 *     head -c 65536 /dev/zero > mmc_full.ima
 * Every run then counts one more start.
 */

#define DRIVE 0
#define SECTOR_SIZE 512

unsigned char buffer[SECTOR_SIZE];
unsigned char check[SECTOR_SIZE];
char message[] = "Written by the MemoryCard example.";

/* Counts one more start in the first two bytes of sector 0; the new count. */
unsigned CountStart(void)
{
    unsigned starts;
    if (_MmcRead(DRIVE, buffer, 0, 1) != 0)
        return 0;
    starts = buffer[0] | (buffer[1] << 8);
    starts++;
    buffer[0] = starts & 0xFF;
    buffer[1] = starts >> 8;
    if (_MmcWrite(DRIVE, buffer, 0, 1) != 0)
        return 0;
    return starts;
}

/* Writes the message into sector 1 and reads it back; 1 when it came back unchanged. */
int WriteAndCheck(void)
{
    memset(buffer, 0, SECTOR_SIZE);
    strcpy((char *)buffer, message);
    if (_MmcWrite(DRIVE, buffer, 1, 1) != 0)
        return 0;
    memset(check, 0xFF, SECTOR_SIZE);
    if (_MmcRead(DRIVE, check, 1, 1) != 0)
        return 0;
    return memcmp(buffer, check, SECTOR_SIZE) == 0;
}

int main(void)
{
    unsigned starts;

    if (_MmcInitialize(DRIVE) != 0) {
        _SendString232("no memory card");
        _Crlf232();
        return 1;
    }
    starts = CountStart();
    if (starts == 0) {
        _SendString232("cannot read or write sector 0");
        _Crlf232();
        return 1;
    }
    _SendString232("start number ");
    _Send232D16(starts);
    _Crlf232();

    if (WriteAndCheck())
        _SendString232("sector 1 written and read back: ");
    else
        _SendString232("sector 1 differs after writing: ");
    _SendString232((char *)check);
    _Crlf232();
    return 0;
}
