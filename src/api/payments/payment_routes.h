#pragma once
// The wallet service's routes of the web server: "/walletpt/callback" and "/celupay" (transaction
// callbacks, always answered 200), "/celupay/validate" (the JSON answer of the validation). Like
// every route they sit behind the server's Basic credentials.
void RegisterPaymentRoutes();
