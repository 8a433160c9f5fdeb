-- Run by the host at shutdown: let go of the server connection.
if NetWorkManager then NetWorkManager.Instance:DisConnect(0) end
Sample = nil
