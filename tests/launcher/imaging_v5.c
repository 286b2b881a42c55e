/* An imaging module of the previous major version: only its version record
   matters to the start-up check. */
int zv_imaging_v5_marker(void)
{
    return 5;
}
