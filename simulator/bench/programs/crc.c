/* CRC-16/CCITT, bit by bit, over a 1024-byte buffer, repeated; prints the
 * checksum of the last pass and the number of passes. */
#define LENGTH 1024
#define PASSES 600

unsigned char data[LENGTH];

unsigned Crc16(unsigned char *p, unsigned n)
{
    unsigned crc = 0xFFFF;
    unsigned bit;
    while (n--) {
        crc ^= (unsigned)*p++ << 8;
        for (bit = 0; bit < 8; bit++) {
            if (crc & 0x8000)
                crc = (crc << 1) ^ 0x1021;
            else
                crc = crc << 1;
        }
    }
    return crc;
}

int main(void)
{
    unsigned i, pass, crc = 0;
    for (i = 0; i < LENGTH; i++)
        data[i] = (unsigned char)(i * 7 + 3);
    for (pass = 0; pass < PASSES; pass++)
        crc = Crc16(data, LENGTH);
    _Send232D16(crc);
    _Send232D16(pass);
    _Crlf232();
    return 0;
}
