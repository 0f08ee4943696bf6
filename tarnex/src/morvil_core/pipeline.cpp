// The task loop and the processing of one photograph.
